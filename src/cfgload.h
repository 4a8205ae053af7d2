// The start-up load of all configuration files, in a fixed order: machine
// model, locales, brand and flavor databases, settings. The settings loader
// binds valves to model valves, resolves brand and flavor ids in the
// databases and selects a locale, so the order matters.
#pragma once

namespace cfgload {
// Nonzero on success; 0 when the model or the settings fail (the run stops).
int Load();
}
