// The data-log client. Minimal interface until the client is built.
#pragma once

namespace datalog {
// Start-up and shut-down of the client, and its per-tick poll.
void Init();
void Shutdown();
void Poll();
// Selects the dictionary language that matches the current locale.
void SelectLanguage();
// Builds and queues a "dispconf" document (the settings were loaded or saved).
void LogDispConf();
}  // namespace datalog
