// The data-log client. Minimal interface until the client is built.
#pragma once

namespace datalog {
// Selects the dictionary language that matches the current locale.
void SelectLanguage();
// Builds and queues a "dispconf" document (the settings were loaded or saved).
void LogDispConf();
}  // namespace datalog
