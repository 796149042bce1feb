/*
 * Shows message boxes and file choosers for a page without blocking the caller. Each call makes a
 * parentless dialog that deletes itself on closing, and its finished signal carries the result to
 * the script callback. The connections end with this object, after which no callback runs.
 */
#include "window/PageDialogs.h"

#include <QFileDialog>
#include <QJSEngine>
#include <QMessageBox>
#include <QPushButton>

namespace {
// A page may pass no function; the answer is then dropped.
void answer(QJSValue done, const QJSValueList& arguments = {}) {
    if (done.isCallable()) done.call(arguments);
}

QMessageBox* pageMessageBox(const QString& message) {
    auto* box = new QMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->setWindowTitle(QStringLiteral("ondrel"));
    box->setText(message);
    // Markup in a page's message is shown as literal text.
    box->setTextFormat(Qt::PlainText);
    return box;
}
} // namespace

void PageDialogs::alert(const QString& message, const QJSValue& done) {
    QMessageBox* box = pageMessageBox(message);
    box->setStandardButtons(QMessageBox::Ok);
    connect(box, &QMessageBox::finished, this, [done](int) { answer(done); });
    box->show();
}

void PageDialogs::confirm(const QString& message, const QJSValue& done) {
    QMessageBox* box = pageMessageBox(message);
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    // Compares the button because the result code is opaque for custom buttons; Escape therefore
    // answers false.
    connect(box, &QMessageBox::finished, this, [box, ok, done](int) { answer(done, {QJSValue(box->clickedButton() == ok)}); });
    box->show();
}

void PageDialogs::chooseFiles(int mode, const QJSValue& done) {
    auto* dialog = new QFileDialog();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("ondrel"));
    switch (mode) {
    case openMultiple: dialog->setFileMode(QFileDialog::ExistingFiles); break;
    case uploadFolder: dialog->setFileMode(QFileDialog::Directory); break;
    case save:
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        break;
    // Covers open and also unknown mode values, giving a single existing file.
    default: dialog->setFileMode(QFileDialog::ExistingFile); break;
    }
    connect(dialog, &QFileDialog::finished, this, [this, dialog, done](int result) {
        // The dialog can still report a selection after being dismissed, so it is read only on
        // acceptance.
        const QStringList chosen = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
        QJSEngine* engine = qjsEngine(this);
        // Without an engine tied to this object no array can be made, and the callback gets
        // undefined.
        answer(done, {engine ? engine->toScriptValue(chosen) : QJSValue()});
    });
    dialog->show();
}
