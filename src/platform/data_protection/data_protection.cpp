/*
 * Chooses the protection pair at compile time; elsewhere than Windows it is bound to the default
 * key file's path.
 */
#include "platform/data_protection/data_protection.h"

#include "platform/data_protection/key_file_protection.h"

namespace pelora {

ProtectionPair default_protection_pair() {
#ifdef _WIN32
    return ProtectionPair{&_protect_for_current_windows_user, &_unprotect_for_current_windows_user};
#else
    return key_file_protection_pair(default_protection_key_path());
#endif
}

}  // namespace pelora
