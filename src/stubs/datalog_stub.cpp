// Stand-in for the data-log client.
#include "datalog.h"

namespace datalog {
void SelectLanguage() {}
}  // namespace datalog
