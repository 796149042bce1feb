#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

class EngineController;

// The last lines of the engine's log for a status screen, read off the GUI thread: `refresh()`
// starts a read and `text` follows when it is done. Reads asked for while one runs fold into one
// more read after it.
class LogTail : public QObject {
    Q_OBJECT
    Q_PROPERTY(EngineController* engine READ engine WRITE setEngine NOTIFY engineChanged)
    Q_PROPERTY(int lines READ lines WRITE setLines NOTIFY linesChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    // False until the first read came back, so an empty log is told from one not read yet.
    Q_PROPERTY(bool ready READ ready NOTIFY textChanged)

public:
    explicit LogTail(QObject* parent = nullptr);

    EngineController* engine() const { return engine_; }
    void setEngine(EngineController* engine);
    int lines() const { return lines_; }
    void setLines(int lines);
    QString text() const { return text_; }
    bool ready() const { return ready_; }

    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void engineChanged();
    void linesChanged();
    void textChanged();

private:
    void finished(const QString& text);

    QPointer<EngineController> engine_;
    int lines_ = 120;
    QString text_;
    bool ready_ = false;
    bool reading_ = false;
    bool again_ = false;
};
