#pragma once
#include "notch/NotchRecords.h"

#include <QAbstractListModel>
#include <QList>

// The live meeting's final transcript lines, oldest first, as rows a view can follow one at a
// time: a new line is one inserted row, a line past the cap one removed row, so nothing already
// drawn is built again.
class MeetingLinesModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { TimeRole = Qt::UserRole + 1, TextRole };

    using QAbstractListModel::QAbstractListModel;

    const QList<MeetingLine>& lines() const { return lines_; }
    int count() const { return int(lines_.size()); }
    // Appends the line, then drops the oldest until at most `keep` remain.
    void append(const MeetingLine& line, qsizetype keep);
    // Every line at once, as a reset (a new meeting, or none).
    void replace(const QList<MeetingLine>& lines);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<MeetingLine> lines_;
};
