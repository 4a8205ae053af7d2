// Stand-in for the data-log link.
#include "dloglink.h"

namespace dloglink {
void Init() {}
void Poll() {}
void Close() {}
}  // namespace dloglink
