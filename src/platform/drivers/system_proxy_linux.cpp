// Linux: the proxy variables are the system's settings, and libcurl reads them itself.
#include "platform/drivers/system_proxy.h"

namespace pelora {

std::optional<SystemProxy> system_https_proxy() { return std::nullopt; }

}  // namespace pelora
