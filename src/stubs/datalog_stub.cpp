// Stand-in for the data-log client.
#include "datalog.h"

namespace datalog {
void SelectLanguage() {}
void LogDispConf() {}
}  // namespace datalog
