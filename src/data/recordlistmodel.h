#pragma once

#include "listspec.h"
#include "shortgridmodel.h"

// A short list read at once (the tabs of the customer window, the customer kinds): rows as read,
// shown through the columns of a ListSpec, found again by its key.
class RecordListModel final : public GridModel<ListRecord>
{
public:
    explicit RecordListModel(ListSpec spec, QObject *parent = nullptr);

    const ListSpec &spec() const { return m_spec; }

private:
    ListSpec m_spec;
};
