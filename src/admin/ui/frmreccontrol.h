#pragma once

#include "logquery.h"

#include <QDialog>

class QComboBox;
class QDateTimeEdit;
class QLabel;
class ListController;
class QSpinBox;
class QTableView;
class TfrmUniversal;

// "Логи": the audit log filtered by period, user, action, table and record number.
class TfrmRecControl final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmRecControl)

public:
    TfrmRecControl(TfrmUniversal &universal, QWidget *parent);

    // Sets the filters an opener gives; the period stays.
    void setFilters(const QString &table, int recNo, const QString &user = {}, const QString &action = {});
    LogFilter filter() const;
    // Queries the log again; the list changes when the answer is in (list()->listReady).
    void RefreshLog();
    int rowCount() const;
    ListController *list() const { return m_list; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadSuggestions();

    TfrmUniversal &m_universal;
    QDateTimeEdit *_dateStart = nullptr;
    QDateTimeEdit *_dateEnd = nullptr;
    QComboBox *_username = nullptr;
    QComboBox *_act = nullptr;
    QComboBox *_table = nullptr;
    QSpinBox *_rec_no = nullptr;
    QTableView *grid = nullptr;
    QLabel *statusRecords = nullptr;
    QLabel *statusMessage = nullptr;

    ListController *m_list = nullptr;
    bool m_settingFilters = false;
    // "Окончание" is now, the log's latest entries included, until the user sets it.
    bool m_endFollowsNow = true;
};
