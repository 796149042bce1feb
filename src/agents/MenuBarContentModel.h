#pragma once
#include "agents/MenuAgent.h"
#include "agents/MenuAgentRows.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

class AppSettings;
class EngineController;
class MenuAgentsModel;

// The rules of the tray window (MenuBarContent.qml draws it): the engine row, the LAN block, the
// agent rows' marks, pins and open rule, the login switch and the window's other actions. It
// reads the agents model, the supervisor and the settings, and calls their operations.
class MenuBarContentModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(EngineRow engineRow READ engineRow NOTIFY engineRowChanged)
    Q_PROPERTY(QString engineRowText READ engineRowText NOTIFY engineRowChanged)
    Q_PROPERTY(QColor engineRowColor READ engineRowColor NOTIFY engineRowChanged)
    Q_PROPERTY(bool showsEngineButton READ showsEngineButton NOTIFY engineRowChanged)
    Q_PROPERTY(QString engineButtonTitle READ engineButtonTitle NOTIFY engineRowChanged)
    Q_PROPERTY(QString emptyRosterText READ emptyRosterText NOTIFY engineRowChanged)
    Q_PROPERTY(QString rosterProblem READ rosterProblem NOTIFY engineRowChanged)
    Q_PROPERTY(bool showsLanBlock READ showsLanBlock NOTIFY lanChanged)
    Q_PROPERTY(QStringList lanAddresses READ lanAddresses NOTIFY lanChanged)
    // The agent rows, updated row by row.
    Q_PROPERTY(MenuAgentRows* rows READ rows CONSTANT)
    // The roster and the pending pairs as the rows show them; announced only when they differ.
    Q_PROPERTY(QVariantList agents READ agents NOTIFY agentsChanged)
    Q_PROPERTY(QVariantList pending READ pending NOTIFY pendingChanged)
    Q_PROPERTY(QString topInputId READ topInputId NOTIFY topInputIdChanged)
    Q_PROPERTY(QString hoveredAgent READ hoveredAgent NOTIFY hoveredAgentChanged)
    Q_PROPERTY(bool openAtLogin READ openAtLogin WRITE setOpenAtLogin NOTIFY openAtLoginChanged)
    Q_PROPERTY(QVariantList shortcuts READ shortcuts CONSTANT)

public:
    enum class EngineRow { reachable, starting, unreachable };
    Q_ENUM(EngineRow)

    // Reads whether the app opens at login once, now.
    MenuBarContentModel(AppSettings& settings, EngineController& engine, MenuAgentsModel& agents,
                        QObject* parent = nullptr);

    EngineRow engineRow() const;
    QString engineRowText() const;
    QColor engineRowColor() const;
    bool showsEngineButton() const;
    QString engineButtonTitle() const;
    // "" while a roster problem is shown in its place.
    QString emptyRosterText() const;
    QString rosterProblem() const;

    bool showsLanBlock() const;
    // The advertised addresses (the first few), or this computer's own on the engine's port when none are.
    QStringList lanAddresses() const;
    static constexpr qsizetype kMaxLanAddresses = 8;

    MenuAgentRows* rows() { return &rows_; }
    QVariantList agents() const;
    // The first few pairing requests: no one compares codes with thousands of devices at once.
    QVariantList pending() const;
    static constexpr qsizetype kMaxPendingCards = 20;

    QString topInputId() const { return rows_.topId(); } // empty without a top-input agent
    QString hoveredAgent() const { return hoveredAgent_; }
    bool openAtLogin() const { return openAtLogin_; }
    // Registers or unregisters; a failure leaves the switch on the real state.
    void setOpenAtLogin(bool on);

    // The keyboard shortcuts, in order, as {keys, description}.
    static QVariantList shortcuts();

    // The pointer entered (inside) or left the row of `agentId`.
    Q_INVOKABLE void hoverRow(const QString& agentId, bool inside);
    Q_INVOKABLE bool isTopInputRow(const QString& agentId) const;
    Q_INVOKABLE bool pinVisible(const QString& agentId) const;
    // "attention", "unread" or "" (none): at most one mark per row, attention first.
    Q_INVOKABLE static QString markFor(const MenuAgent& agent);
    Q_INVOKABLE static bool isBusy(const QString& status);
    Q_INVOKABLE QString remoteButtonTitle(bool showConnect) const;

    // Opens the agent in the main window: through its page when a main window shows, else by the
    // deep link on a window opened anew.
    Q_INVOKABLE void openAgent(const QString& agentId);
    Q_INVOKABLE void pin(const QString& agentId);
    Q_INVOKABLE void toggleEngine();
    Q_INVOKABLE void recordMeeting();
    Q_INVOKABLE void openLanSettings();
    Q_INVOKABLE void quit();
    // Each time the window opens.
    Q_INVOKABLE void windowShown();

Q_SIGNALS:
    void engineRowChanged();
    void agentsChanged();
    void pendingChanged();
    void lanChanged();
    void topInputIdChanged();
    void hoveredAgentChanged();
    void openAtLoginChanged();
    void activationRequested(); // bring the app to the front

private:
    bool starting() const;
    void openMainWindowAt(const QString& deepLinkPath);
    void followTopAgent();

    QPointer<AppSettings> settings_;
    QPointer<EngineController> engine_;
    QPointer<MenuAgentsModel> agents_;
    MenuAgentRows rows_;
    QList<PendingPair> shownPending_;
    QString hoveredAgent_;
    bool openAtLogin_;
};
