#pragma once

#include "frmsystems.h"

class QLineEdit;
class QRadioButton;

// "Наборы оборудования - Экспорт": the project's lines saved as a new set of a given name, or
// added to the lines of an existing set.
class TfrmSystemsExport final : public TfrmSystems
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmSystemsExport)

public:
    explicit TfrmSystemsExport(QWidget *parent = nullptr);
    static TfrmSystemsExport *shared(TfrmUniversal &db);

    // Saves this project's lines as a set the user names or picks.
    void exportFrom(int projectNo);

protected:
    void showEvent(QShowEvent *event) override;
    void ok() override;
    bool okAllowed() const override;
    void setsRead() override;

private:
    // The name box or the grids, as the chosen way asks.
    void applyMode();

    QRadioButton *optAddToOld = nullptr;
    QRadioButton *optSaveWithName = nullptr;
    QLineEdit *editNewName = nullptr;
};
