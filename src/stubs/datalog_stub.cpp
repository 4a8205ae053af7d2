// Stand-in for the data-log client.
#include "datalog.h"

namespace datalog {
void Init() {}
void Shutdown() {}
void Poll() {}
void SelectLanguage() {}
void LogDispConf() {}
}  // namespace datalog
