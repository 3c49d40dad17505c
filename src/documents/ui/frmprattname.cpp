/*
 * A single-line name prompt for a project file's description, with input capped at FileinfoSize
 * and one shared instance handed out by sharedDialog.
 */
#include "frmprattname.h"

#include "childhost.h"

namespace {
constexpr int FileinfoSize = 255; // orv_files.fileinfo
}

TfrmPrAttName::TfrmPrAttName(QWidget *parent)
    : NamePrompt(QStringLiteral("Наименование"), parent,
                 {.okText = QStringLiteral("ОК"), .maxLength = FileinfoSize})
{
    setMinimumWidth(420);
}

TfrmPrAttName *TfrmPrAttName::shared()
{
    return sharedDialog<TfrmPrAttName>();
}
