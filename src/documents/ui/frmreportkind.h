#pragma once

#include "projectdocuments.h"
#include "reportexport.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>

class QDateEdit;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class Report;
class TfrmUniversal;

// "Настройки отчета": the formats a document is made in (one or several, under one number) and
// its parameters, built anew at every showing from the template's variables ("number": the next
// outgoing number, "date": a date field, any other value: a labelled edit). Made once: the number
// state lasts between documents.
class TfrmReportKind final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmReportKind)

public:
    TfrmReportKind(TfrmUniversal &db, QWidget *parent);
    static TfrmReportKind *shared(TfrmUniversal &db);

    // What OK chose: the formats to make, the parameters and the number to register.
    struct Choice
    {
        QList<ReportFormat> formats;
        QStringList names, values;
        DocumentNumber number;
    };
    using Preview = std::function<void(const QStringList &names, const QStringList &values)>;

    // Rebuilds the parameters from the report's variables, checks one format row (-1: none) and
    // asks; "Просмотр" hands preview the parameters as they stand. Nothing when cancelled.
    std::optional<Choice> ask(const Report &report, int formatRow, const Preview &preview);
    // Another workstation took the number: the free one replaces it in the number state and in
    // the number field.
    void takeNumber(const DocumentNumber &number);
    // The outgoing number last proposed or registered, kept between uses.
    QString lastNumber() const { return num; }

    // The checked formats in the list's order.
    QList<ReportFormat> chosenFormats() const;
    void setFormatChecked(ReportFormat format, bool checked);

    // The number field of this use (the first when the template asks twice), or nullptr.
    QLineEdit *numberField() const;
    // The edit of a labelled parameter, the date field of a date parameter.
    QLineEdit *edit(const QString &name) const;
    QDateEdit *dateField(const QString &name) const;

    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shown through ask() only.
    using QDialog::exec;
    void prepare(const Report &report, int formatRow);

    struct Field
    {
        enum class Kind { Number, Date, Text } kind;
        QString name;
        QWidget *control;
    };
    // The parameters in creation order; the number as the fields give it.
    void collect(QStringList &names, QStringList &values, DocumentNumber &number) const;

    TfrmUniversal &m_db;

    // The document number state, kept between uses.
    int numint = 0;
    QString num;
    Preview onPreview;
    Choice m_choice;

    QListWidget *formats = nullptr; // "Формат отчета": a check box per format
    QScrollArea *area = nullptr;    // "Дополнительные параметры отчета"
    QPushButton *btnPreview = nullptr, *btnCancel = nullptr, *btnOk = nullptr;
    QWidget *m_parameters = nullptr;
    QVBoxLayout *m_parameterLayout = nullptr;
    QList<Field> m_fields;
    DocumentNumber m_proposed;
    // The format under the last press and its check state then.
    QListWidgetItem *m_pressedItem = nullptr;
    Qt::CheckState m_pressedState = Qt::Unchecked;
};
