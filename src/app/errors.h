#pragma once
// Error kinds whose what() is a text meant for the user, shown as it stands.
#include <stdexcept>
#include <string>

namespace pelora {

// Browser jobs and the PDF check; the window shows the text unchanged.
class AutomationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Protected credential files and the conversion of profiles to and from backup data.
class CredentialStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The encrypted profile database.
class LargeProfileDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Backup files: a wrong password and a damaged or foreign file are told apart.
class ProfileBackupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class ProfileBackupPasswordError : public ProfileBackupError {
public:
    using ProfileBackupError::ProfileBackupError;
};
class ProfileBackupFormatError : public ProfileBackupError {
public:
    using ProfileBackupError::ProfileBackupError;
};

// The user declined a selection of an e-Paravolo step: shown as information.
class EParavoloCancelled : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Profile validation: a short English text that each store turns into its own Greek message.
class InvalidValueError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

}  // namespace pelora
