#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

struct NamePromptLook
{
    QString caption = QStringLiteral("Наименование");
    QString okText = QStringLiteral("OK");
    int maxLength = 0; // the field's column; 0 leaves the field's own limit
    int fieldWidth = 320;
};

// A small dialog that asks for one name: the caption beside the field, "Отмена" and the default
// OK. Shown, it puts the focus in the field with the text selected, ready to be typed over. Made
// once (sharedDialog), it keeps what was typed between uses.
class NamePrompt : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NamePrompt)

public:
    explicit NamePrompt(const QString &title, QWidget *parent = nullptr, const NamePromptLook &look = {});

    QLineEdit *nameEdit() const { return m_edit; }
    QLabel *nameCaption() const { return m_caption; }
    QPushButton *okButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *m_edit;
    QLabel *m_caption;
    QPushButton *m_ok;
};
