// The data-log link. Minimal interface until the link is built.
#pragma once

namespace dloglink {
void Init();
void Poll();
void Close();
}  // namespace dloglink
