#pragma once
// The ODBC table store as other stores build on it (Jet databases reach
// their driver through it).
#include <memory>
#include <string>

#include "data/formats/TableStore.h"

struct COdbcStoreOptions {
    // How messages name the database; the connect string when empty.
    std::string name;
    // Lists only the entries of the type "TABLE" (no views, saved queries
    // or system tables), and none whose name begins with "MSys" (the
    // database's own catalogue).
    bool tablesOnly = false;
    // The driver converts no field to a double (it would copy text into the
    // number): numeric fields are read as text and parsed.
    bool numbersAsText = false;
    // Refuses a connection whose catalogue lists nothing at all (a database
    // always lists at least its own system tables): the driver could not
    // read the database.
    bool requireCatalogue = false;
};

// Connects read-only; throws CTableStoreException naming the database.
std::unique_ptr<CTableStore> OpenOdbcStore(const std::string& connectString, const COdbcStoreOptions& options);
