/*
 * Holds what the notch shows as one QObject: plain fields with setters for C++ and converting
 * accessors for QML. A setter compares, stores and then emits the field's change signal, so a view
 * redraws only for a real change. The front pill is not stored but read from the head of the
 * queue, and the meeting lines live in a model of their own. Two fields, the teleprompter speed
 * and the switch for spoken replies, are loaded from the user defaults on construction and saved
 * again by their setters. Writes from QML are converted first and then take the same setters as
 * C++.
 */
#include "notch/NotchState.h"
#include "platform/UserDefaults.h"

namespace {
// A missing key gives an invalid variant, whose type is neither integer kind, so it falls back to
// 1, the second of the paces in NotchSpeech (0.55 s). A stored string or double falls back too,
// even one that looks like a number. The range is not checked: NotchSpeech::teleInterval clamps to
// 0..3 when it reads the speed.
int storedTeleSpeed(const UserDefaults& defaults) {
    const QVariant stored = defaults.value(QLatin1String(NotchState::kTeleSpeedKey));
    const bool isInteger = stored.typeId() == QMetaType::Int || stored.typeId() == QMetaType::LongLong;
    return isInteger ? stored.toInt() : 1;
}

// The type test comes first because QVariant::toBool would also accept other types, such as the
// number 1 or the text "true". Only a stored boolean true turns speech on; a missing key means
// off.
bool storedSpeakReplies(const UserDefaults& defaults) {
    const QVariant stored = defaults.value(QLatin1String(NotchState::kSpeakRepliesKey));
    return stored.typeId() == QMetaType::Bool && stored.toBool();
}

// Entries that cannot become a T are left out and the rest keep their order, so the result can be
// shorter than the input and its indexes can shift: of three entries with an unusable second one,
// the third ends up at index 1.
template <typename T>
QList<T> listFromQml(const QVariantList& values) {
    QList<T> out;
    for (const auto& v : values) {
        // Without this test value<T>() would hand back a default-constructed T, and an empty entry
        // would land in the list.
        if (v.canConvert<T>()) out.append(v.value<T>());
    }
    return out;
}
} // namespace

// The defaults pointer must not be null, as it is read here, and it must stay valid for as long as
// the persisted setters are called, which write through it. The fields are assigned directly and
// not through their setters, so construction emits no change signals either.
NotchState::NotchState(UserDefaults* defaults, QObject* parent)
    : QObject(parent), defaults_(defaults),
      meetingLines_(new MeetingLinesModel(this)) {
    // Read once; these first assignments write nothing back.
    teleSpeed_ = storedTeleSpeed(*defaults_);
    speakOn_ = storedSpeakReplies(*defaults_);
}

// T is deduced from both the field and the value, so a setter has to pass exactly the field's
// type, and that type needs an operator==. Returning early on an equal value also ends loops in
// which a slot writes back what it was just told.
template <typename T, typename Signal>
void NotchState::assign(T& field, const T& value, Signal changed) {
    if (field == value) return;
    // The field is stored before the signal goes out, so a slot that calls the getter sees the new
    // value.
    field = value;
    Q_EMIT(this->*changed)();
}

// These setters are independent and nothing is batched: a caller that changes several fields emits
// one signal after another, and a directly connected slot sees the state in between. The order of
// calls is therefore visible to the views.
void NotchState::setMode(NotchMode value) { assign(mode_, value, &NotchState::modeChanged); }
void NotchState::setShowPicker(bool value) { assign(showPicker_, value, &NotchState::showPickerChanged); }
void NotchState::setShowFolderPick(bool value) { assign(showFolderPick_, value, &NotchState::showFolderPickChanged); }
// For the optional fields std::nullopt means none. Two empty optionals are equal, so clearing
// twice signals once, while an optional holding an empty string differs from none and does signal.
void NotchState::setInputFolder(const std::optional<QString>& value) { assign(inputFolder_, value, &NotchState::inputFolderChanged); }
void NotchState::setInputFolderLabel(const QString& value) { assign(inputFolderLabel_, value, &NotchState::inputFolderLabelChanged); }
void NotchState::setFolderOptions(const QList<NotchFolderOption>& value) { assign(folderOptions_, value, &NotchState::folderOptionsChanged); }
// Reals are compared exactly, so even a tiny difference in a measured height counts as a change.
void NotchState::setInputHeight(qreal value) { assign(inputHeight_, value, &NotchState::inputHeightChanged); }
void NotchState::setPendingShot(const std::optional<QByteArray>& value) { assign(pendingShot_, value, &NotchState::pendingShotChanged); }
void NotchState::setPendingFiles(const QList<PendingFile>& value) { assign(pendingFiles_, value, &NotchState::pendingFilesChanged); }
// This also decides presence(), which is the first entry. A change further back emits queueChanged
// as well, although the front pill stays the same.
void NotchState::setQueue(const QList<NotchPresenceItem>& value) { assign(queue_, value, &NotchState::queueChanged); }
void NotchState::setSticky(const QList<StickyItem>& value) { assign(sticky_, value, &NotchState::stickyChanged); }
void NotchState::setExpanded(bool value) { assign(expanded_, value, &NotchState::expandedChanged); }
void NotchState::setTeleActive(bool value) { assign(teleActive_, value, &NotchState::teleActiveChanged); }
// The count is stored as given. Keeping it within the pill's words is up to the caller, as
// NotchSpeech::syncWords does with its std::min.
void NotchState::setTeleCount(int value) { assign(teleCount_, value, &NotchState::teleCountChanged); }
void NotchState::setThinking(bool value) { assign(thinking_, value, &NotchState::thinkingChanged); }
void NotchState::setReplyTo(const std::optional<NotchPresenceItem>& value) { assign(replyTo_, value, &NotchState::replyToChanged); }
// Only the request itself is replaced. The step, picks, custom texts and the open state of "other"
// keep their values until their own setters are called.
void NotchState::setAsk(const std::optional<NotchAsk>& value) { assign(ask_, value, &NotchState::askChanged); }
void NotchState::setAskStep(int value) { assign(askStep_, value, &NotchState::askStepChanged); }
// The order of the sets in the list counts for the comparison, but the order of picks within a set
// does not: {0,2} equals {2,0} and emits nothing.
void NotchState::setAskPicks(const QList<QSet<int>>& value) { assign(askPicks_, value, &NotchState::askPicksChanged); }
void NotchState::setAskCustom(const QStringList& value) { assign(askCustom_, value, &NotchState::askCustomChanged); }
void NotchState::setAskOtherOpen(bool value) { assign(askOtherOpen_, value, &NotchState::askOtherOpenChanged); }
void NotchState::setVoice(VoiceState value) { assign(voice_, value, &NotchState::voiceChanged); }
void NotchState::setSendFx(SendFx value) { assign(sendFx_, value, &NotchState::sendFxChanged); }
void NotchState::setWingsOut(bool value) { assign(wingsOut_, value, &NotchState::wingsOutChanged); }
void NotchState::setSpeaking(bool value) { assign(speaking_, value, &NotchState::speakingChanged); }
void NotchState::setVoiceLevel(qreal value) { assign(voiceLevel_, value, &NotchState::voiceLevelChanged); }
void NotchState::setFlash(const std::optional<QString>& value) { assign(flash_, value, &NotchState::flashChanged); }
void NotchState::setFlashBadge(const std::optional<QString>& value) { assign(flashBadge_, value, &NotchState::flashBadgeChanged); }
void NotchState::setFlashOffline(bool value) { assign(flashOffline_, value, &NotchState::flashOfflineChanged); }
void NotchState::setEngineFlash(const std::optional<QString>& value) { assign(engineFlash_, value, &NotchState::engineFlashChanged); }
void NotchState::setPermission(const std::optional<NotchPermission>& value) { assign(permission_, value, &NotchState::permissionChanged); }
// Replaces the whole map, so agents missing from the new value disappear, with a single signal for
// all of them.
void NotchState::setWing(const QMap<QString, WingActivity>& value) { assign(wing_, value, &NotchState::wingChanged); }

void NotchState::setWingActivity(const QString& agentId, const WingActivity& activity) {
    const auto found = wing_.constFind(agentId);
    // The test for the end keeps a missing agent apart from one whose activity equals a default
    // WingActivity; a lookup with a default would skip that first insert.
    if (found != wing_.constEnd() && *found == activity) return;
    wing_.insert(agentId, activity);
    Q_EMIT wingChanged();
}

void NotchState::removeWingActivity(const QString& agentId) {
    // remove() returns how many entries went, so an unknown agent causes no signal.
    if (wing_.remove(agentId) > 0) Q_EMIT wingChanged();
}

void NotchState::setHealthCount(int value) { assign(healthCount_, value, &NotchState::healthCountChanged); }
void NotchState::setHealthTitle(const std::optional<QString>& value) { assign(healthTitle_, value, &NotchState::healthTitleChanged); }
void NotchState::setFilesBox(const std::optional<NotchFilesBox>& value) { assign(filesBox_, value, &NotchState::filesBoxChanged); }
void NotchState::setApproval(const std::optional<NotchApproval>& value) { assign(approval_, value, &NotchState::approvalChanged); }
void NotchState::setPairing(const std::optional<NotchPairing>& value) { assign(pairing_, value, &NotchState::pairingChanged); }
void NotchState::setEnvGrant(const std::optional<NotchEnvGrant>& value) { assign(envGrant_, value, &NotchState::envGrantChanged); }
void NotchState::setEnvGrantTtl(const QString& value) { assign(envGrantTtl_, value, &NotchState::envGrantTtlChanged); }
void NotchState::setPathGrant(const std::optional<NotchPathGrant>& value) { assign(pathGrant_, value, &NotchState::pathGrantChanged); }
void NotchState::setCapabilityRequest(const std::optional<NotchCapabilityRequest>& value) { assign(capabilityRequest_, value, &NotchState::capabilityRequestChanged); }
void NotchState::setCreditsDepleted(const std::optional<NotchCreditsDepleted>& value) { assign(creditsDepleted_, value, &NotchState::creditsDepletedChanged); }
void NotchState::setCreditsBusy(bool value) { assign(creditsBusy_, value, &NotchState::creditsBusyChanged); }
void NotchState::setMeetingAgents(const QSet<QString>& value) { assign(meetingAgents_, value, &NotchState::meetingAgentsChanged); }
// The lines bypass assign: both calls go straight to the model, which is kept and changed in
// place, and this class emits no signal of its own for them.
void NotchState::setMeetingLines(const QList<MeetingLine>& value) { meetingLines_->replace(value); }
void NotchState::appendMeetingLine(const MeetingLine& line, qsizetype keep) { meetingLines_->append(line, keep); }
// Changes the id alone; lines, host agent, pause and start time have to be set separately.
void NotchState::setMeetingId(const std::optional<QString>& value) { assign(meetingId_, value, &NotchState::meetingIdChanged); }
void NotchState::setMeetingHostAgent(const std::optional<QString>& value) { assign(meetingHostAgent_, value, &NotchState::meetingHostAgentChanged); }
void NotchState::setMeetingPaused(bool value) { assign(meetingPaused_, value, &NotchState::meetingPausedChanged); }
void NotchState::setShowMeeting(bool value) { assign(showMeeting_, value, &NotchState::showMeetingChanged); }
void NotchState::setMeetingEndedFor(const std::optional<QString>& value) { assign(meetingEndedFor_, value, &NotchState::meetingEndedForChanged); }
void NotchState::setMeetingEndedId(const std::optional<QString>& value) { assign(meetingEndedId_, value, &NotchState::meetingEndedIdChanged); }
void NotchState::setMeetingAttachLive(bool value) { assign(meetingAttachLive_, value, &NotchState::meetingAttachLiveChanged); }
void NotchState::setMeetingStartedAt(const std::optional<QDateTime>& value) { assign(meetingStartedAt_, value, &NotchState::meetingStartedAtChanged); }
void NotchState::setMeetingElapsed(const QString& value) { assign(meetingElapsed_, value, &NotchState::meetingElapsedChanged); }
void NotchState::setMeetingHeight(qreal value) { assign(meetingHeight_, value, &NotchState::meetingHeightChanged); }
void NotchState::setMeetingInterim(const std::optional<MeetingLine>& value) { assign(meetingInterim_, value, &NotchState::meetingInterimChanged); }
void NotchState::setWingFlash(bool value) { assign(wingFlash_, value, &NotchState::wingFlashChanged); }
void NotchState::setHasNotch(bool value) { assign(hasNotch_, value, &NotchState::hasNotchChanged); }
void NotchState::setNotchW(qreal value) { assign(notchW_, value, &NotchState::notchWChanged); }
void NotchState::setNotchH(qreal value) { assign(notchH_, value, &NotchState::notchHChanged); }
void NotchState::setTopPad(qreal value) { assign(topPad_, value, &NotchState::topPadChanged); }
void NotchState::setExpandedH(qreal value) { assign(expandedH_, value, &NotchState::expandedHChanged); }

// The two persisted fields are written on every assignment, an unchanged value too.
void NotchState::setTeleSpeed(int value) {
    // Saved before assign, which may return early, and before the signal, so a slot that reads the
    // defaults finds the new speed. No clamping happens here: 7 would be saved as 7 and paced as
    // 3, while NotchSpeech::setTeleSpeed clamps before it calls this.
    defaults_->setValue(QLatin1String(kTeleSpeedKey), value);
    assign(teleSpeed_, value, &NotchState::teleSpeedChanged);
}

void NotchState::setSpeakOn(bool value) {
    // Has to be written as a boolean, since storedSpeakReplies takes no other type.
    // NotchSpeech::play looks at this switch before it creates a player.
    defaults_->setValue(QLatin1String(kSpeakRepliesKey), value);
    assign(speakOn_, value, &NotchState::speakOnChanged);
}

// Returns a copy, which callers can keep and later compare with a fresh call to learn whether
// their pill is still in front, as NotchSpeech does. The check for empty is needed because first()
// may not be called on an empty list.
std::optional<NotchPresenceItem> NotchState::presence() const {
    if (queue_.isEmpty()) return std::nullopt;
    return queue_.first();
}

QVariant NotchState::presenceForQml() const { return NotchQml::optional(presence()); }

QVariant NotchState::inputFolderForQml() const { return NotchQml::optional(inputFolder_); }
// The FromQml setters only convert and then call the plain setter, so QML writes get the same
// comparison and signal as C++ ones.
void NotchState::setInputFolderFromQml(const QVariant& value) { setInputFolder(NotchQml::fromQml<QString>(value)); }
// The list is returned by value: editing it in QML leaves the field untouched.
QVariantList NotchState::folderOptionsForQml() const { return NotchQml::list(folderOptions_); }
QVariant NotchState::pendingShotForQml() const { return NotchQml::optional(pendingShot_); }
void NotchState::setPendingShotFromQml(const QVariant& value) { setPendingShot(NotchQml::fromQml<QByteArray>(value)); }
QVariantList NotchState::pendingFilesForQml() const { return NotchQml::list(pendingFiles_); }
// Entries that are no PendingFile are dropped silently, so a list without a usable entry clears
// the pending files.
void NotchState::setPendingFilesFromQml(const QVariantList& value) { setPendingFiles(listFromQml<PendingFile>(value)); }
QVariantList NotchState::queueForQml() const { return NotchQml::list(queue_); }
QVariantList NotchState::stickyForQml() const { return NotchQml::list(sticky_); }
QVariant NotchState::replyToForQml() const { return NotchQml::optional(replyTo_); }
void NotchState::setReplyToFromQml(const QVariant& value) { setReplyTo(NotchQml::fromQml<NotchPresenceItem>(value)); }
QVariant NotchState::askForQml() const { return NotchQml::optional(ask_); }
QVariant NotchState::flashForQml() const { return NotchQml::optional(flash_); }
QVariant NotchState::flashBadgeForQml() const { return NotchQml::optional(flashBadge_); }
QVariant NotchState::engineFlashForQml() const { return NotchQml::optional(engineFlash_); }
QVariant NotchState::permissionForQml() const { return NotchQml::optional(permission_); }
QVariant NotchState::healthTitleForQml() const { return NotchQml::optional(healthTitle_); }
QVariant NotchState::filesBoxForQml() const { return NotchQml::optional(filesBox_); }
QVariant NotchState::approvalForQml() const { return NotchQml::optional(approval_); }
QVariant NotchState::pairingForQml() const { return NotchQml::optional(pairing_); }
QVariant NotchState::envGrantForQml() const { return NotchQml::optional(envGrant_); }
QVariant NotchState::pathGrantForQml() const { return NotchQml::optional(pathGrant_); }
QVariant NotchState::capabilityRequestForQml() const { return NotchQml::optional(capabilityRequest_); }
QVariant NotchState::creditsDepletedForQml() const { return NotchQml::optional(creditsDepleted_); }
QVariant NotchState::meetingIdForQml() const { return NotchQml::optional(meetingId_); }
QVariant NotchState::meetingHostAgentForQml() const { return NotchQml::optional(meetingHostAgent_); }
QVariant NotchState::meetingEndedForForQml() const { return NotchQml::optional(meetingEndedFor_); }
void NotchState::setMeetingEndedForFromQml(const QVariant& value) { setMeetingEndedFor(NotchQml::fromQml<QString>(value)); }
QVariant NotchState::meetingEndedIdForQml() const { return NotchQml::optional(meetingEndedId_); }
void NotchState::setMeetingEndedIdFromQml(const QVariant& value) { setMeetingEndedId(NotchQml::fromQml<QString>(value)); }
QVariant NotchState::meetingStartedAtForQml() const { return NotchQml::optional(meetingStartedAt_); }
QVariant NotchState::meetingInterimForQml() const { return NotchQml::optional(meetingInterim_); }

// A QSet iterates in no fixed order, so each set is sorted to give QML a steady result. Positions
// in the outer list are kept, with an empty list for an empty set: {2,0}, {}, {1} becomes [0,2],
// [], [1].
QVariantList NotchState::askPicksForQml() const {
    QVariantList out;
    for (const auto& picks : askPicks_) {
        QList<int> sorted(picks.begin(), picks.end());
        std::sort(sorted.begin(), sorted.end());
        // The explicit QVariant keeps the lists nested. Appending the bare list would add its
        // elements one by one, and [0,2] and [1] would merge into [0,2,1].
        out.append(QVariant(NotchQml::list(sorted)));
    }
    return out;
}

// The agent ids become the map's keys, and each activity is wrapped as its own type, not broken up
// into fields.
QVariantMap NotchState::wingForQml() const {
    QVariantMap out;
    for (auto it = wing_.begin(); it != wing_.end(); ++it) out.insert(it.key(), QVariant::fromValue(it.value()));
    return out;
}

// The set has no order of its own, so the agents pass through NotchQml::sorted rather than in the
// order the set yields them.
QStringList NotchState::meetingAgentsForQml() const { return NotchQml::sorted(meetingAgents_); }
