/*
 * Keeps the stored lines and the model's row notices in step: every change to lines_ sits between
 * its begin and end call, as attached views require. countChanged() is sent after the change is
 * complete, and only when the total differs.
 */
#include "notch/MeetingLinesModel.h"

void MeetingLinesModel::append(const MeetingLine& line, qsizetype keep) {
    const int before = count();
    beginInsertRows(QModelIndex(), before, before);
    lines_.append(line);
    endInsertRows();
    // With keep at 3 and three lines held, the fourth makes the excess 1: row 0 goes, the count is
    // 3 again and countChanged() stays silent. A keep of zero or less drops the new line as well.
    if (const qsizetype excess = lines_.size() - std::max<qsizetype>(keep, 0); excess > 0) {
        beginRemoveRows(QModelIndex(), 0, int(excess) - 1);
        // Dropping from the front moves nothing: the list only advances its start.
        for (qsizetype i = 0; i < excess; ++i) lines_.removeFirst();
        endRemoveRows();
    }
    if (count() != before) emit countChanged();
}

void MeetingLinesModel::replace(const QList<MeetingLine>& lines) {
    // An equal list returns before the reset, which would make views rebuild all their rows.
    if (lines == lines_) return;
    const int before = count();
    beginResetModel();
    lines_ = lines;
    endResetModel();
    if (count() != before) emit countChanged();
}

int MeetingLinesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant MeetingLinesModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const MeetingLine& line = lines_.at(index.row());
    switch (role) {
    case TimeRole: return line.time;
    case TextRole: return line.text;
    default: return {};
    }
}

QHash<int, QByteArray> MeetingLinesModel::roleNames() const {
    return {{TimeRole, QByteArrayLiteral("time")}, {TextRole, QByteArrayLiteral("text")}};
}
