#include "window/LogTail.h"
#include "app/EngineController.h"
#include "app/EngineLog.h"

#include <QCoreApplication>
#include <QtConcurrent>

LogTail::LogTail(QObject* parent) : QObject(parent) {}

void LogTail::setEngine(EngineController* engine) {
    if (engine_ == engine) return;
    engine_ = engine;
    Q_EMIT engineChanged();
}

void LogTail::setLines(int lines) {
    if (lines_ == lines) return;
    lines_ = lines;
    Q_EMIT linesChanged();
}

void LogTail::refresh() {
    if (!engine_) return;
    if (reading_) {
        again_ = true;
        return;
    }
    reading_ = true;
    // The supervisor's own log (a test's, or the app's shared one), kept alive for the read.
    std::shared_ptr<EngineLog> log = engine_->config().log ? engine_->config().log : EngineLog::shared();
    QPointer<LogTail> self(this);
    const int n = lines_;
    // tail() waits for the log's writer to flush, so it never runs on the GUI thread.
    (void)QtConcurrent::run([log, n, self] {
        const QString text = log->tail(n);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, text] { if (self) self->finished(text); }, Qt::QueuedConnection);
    });
}

void LogTail::finished(const QString& text) {
    reading_ = false;
    const bool changed = text != text_ || !ready_;
    text_ = text;
    ready_ = true;
    if (changed) Q_EMIT textChanged();
    if (again_) {
        again_ = false;
        refresh();
    }
}
