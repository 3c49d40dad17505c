#pragma once

#include "frmsystems.h"

// "Наборы оборудования - Импорт": the sets and their lines; OK brings the chosen set's lines into
// the project after its own.
class TfrmSystemsImport final : public TfrmSystems
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmSystemsImport)

public:
    explicit TfrmSystemsImport(QWidget *parent = nullptr);
    static TfrmSystemsImport *shared(TfrmUniversal &db);

    // Brings the lines of the set chosen into this project after its own; the lines added,
    // 0 when none.
    int importInto(int projectNo);

protected:
    void showEvent(QShowEvent *event) override;
    void ok() override;

private:
    int added = 0; // by the last OK
};
