/*
 * Builds the one-field name dialog, a captioned line edit above the OK and cancel buttons, and on
 * every show puts the focus in the field with all its text selected.
 */
#include "nameprompt.h"

#include "dialogbuttons.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

NamePrompt::NamePrompt(const QString &title, QWidget *parent, const NamePromptLook &look) : QDialog(parent)
{
    setWindowTitle(title);
    m_edit = new QLineEdit(this);
    // A maxLength of 0 or less keeps QLineEdit's own limit.
    if (look.maxLength > 0)
        m_edit->setMaxLength(look.maxLength);
    m_edit->setMinimumWidth(look.fieldWidth);
    m_caption = new QLabel(look.caption, this);
    // The buddy lets the caption's mnemonic move the focus to the field.
    m_caption->setBuddy(m_edit);
    auto *form = new QFormLayout;
    form->addRow(m_caption, m_edit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    m_ok = addOkCancelButtons(this, layout, {.okText = look.okText}).ok;
}

void NamePrompt::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Deferred to the event loop, so focus and selection are set after the dialog has finished
    // showing and the usual focus handling cannot undo them.
    QTimer::singleShot(0, m_edit, [this] {
        m_edit->setFocus();
        m_edit->selectAll();
    });
}
