#pragma once

#include "nameprompt.h"

// "Наименование": the description of a project file. Made once and reused.
class TfrmPrAttName final : public NamePrompt
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmPrAttName)

public:
    explicit TfrmPrAttName(QWidget *parent = nullptr);
    static TfrmPrAttName *shared();
};
