#pragma once

class TfrmUniversal;

// A customer base of a large dealer: 40 groups and the trash, 50 000 customers with 10 000
// further legal entities, 150 000 contact persons and 100 000 projects, with texts as long as
// real ones. Returns false when a statement failed.
bool generateCustomerBase(TfrmUniversal &db);
