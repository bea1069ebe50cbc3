// Backups written and read profile by profile. A backup of 100,000 profiles
// is about 100 MiB; as one document tree it takes ten times that. Here the
// content goes through the encryption in pieces: written from the profiles
// one at a time, and read by a parser that builds one profile's tree at a
// time. The file's form is the one the whole-value operations write and read.
#include <unordered_set>

#include "app/errors.h"
#include "app/text.h"
#include "platform/secure_memory.h"
#include "profiles/json_limits.h"
#include "profiles/profile_backup.h"
#include "profiles/profile_backup_container.h"

namespace pelora {
namespace {

using ordered_json = nlohmann::ordered_json;

// The start of the backup data object, up to the first profile.
std::string backup_data_head(const std::optional<std::string>& default_profile_id) {
    ordered_json data = ordered_json::object();
    data["data_version"] = PROFILE_BACKUP_DATA_VERSION;
    data["default_profile_id"] = ordered_json();
    try {
        if (default_profile_id) data["default_profile_id"] = *default_profile_id;
        data["profiles"] = ordered_json::array();
        std::string head = data.dump();
        head.resize(head.size() - std::string_view("]}").size());
        return head;
    } catch (const ordered_json::type_error&) {
        // An id that is not UTF-8 names no valid profile.
        data["default_profile_id"] = ordered_json();
        std::string head = data.dump();
        head.resize(head.size() - std::string_view("]}").size());
        return head;
    }
}

// Adds to a list of profiles; when the list moves to a larger block, the
// passwords left in the old one are wiped first.
void append_profile(std::vector<CredentialProfile>& list, CredentialProfile&& profile) {
    if (list.size() == list.capacity()) {
        std::vector<CredentialProfile> larger;
        larger.reserve(std::max<std::size_t>(64, list.capacity() * 2));
        for (auto& kept : list) larger.push_back(std::move(kept));
        wipe_passwords(list);
        list.swap(larger);
    }
    list.push_back(std::move(profile));
}

// Parser events of the content object, turned into profiles as they come.
// The content is {"format", "version", "created_at", "data": {"data_version",
// "default_profile_id", "profiles": [...]}}; only what the checks need is
// kept, and each entry of "profiles" becomes a small tree and then a profile.
// Nothing is judged during the parse: the checks run afterwards, in the
// order of the whole-value reading, once the content is known authentic.
class ProfileContentReader {
public:
    ProfileContentReader(std::size_t max_profiles, const BackupReadCheckpoint* checkpoint)
        : max_profiles_(max_profiles), checkpoint_(checkpoint) {}
    ~ProfileContentReader() { wipe_passwords(profiles_); }
    ProfileContentReader(const ProfileContentReader&) = delete;
    ProfileContentReader& operator=(const ProfileContentReader&) = delete;

    bool null() { return value(ordered_json()); }
    bool boolean(bool v) { return value(ordered_json(v)); }
    bool number_integer(ordered_json::number_integer_t v) { return value(ordered_json(v)); }
    bool number_unsigned(ordered_json::number_unsigned_t v) { return value(ordered_json(v)); }
    bool number_float(ordered_json::number_float_t v, const std::string&) { return value(ordered_json(v)); }
    bool string(std::string& v) {
        tick();
        if (entry_) return entry_->string(v);
        return value(ordered_json(std::move(v)));
    }
    bool binary(ordered_json::binary_t&) { return false; }  // never in JSON text
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    bool key(std::string& name) {
        tick();
        if (entry_) return entry_->key(name);
        if (skipping()) return true;
        if (depth_ == 1) envelope_key_ = std::move(name);
        if (depth_ == 2) data_key_ = std::move(name);
        return true;
    }
    bool start_object(std::size_t size) { return open(true, size); }
    bool start_array(std::size_t size) { return open(false, size); }
    bool end_object() { return close(true); }
    bool end_array() { return close(false); }

    // The profiles and default after a complete parse of authentic content;
    // ProfileBackupFormatError with the message of the first check that fails.
    LoadedProfiles result() {
        const auto is_text = [](const std::optional<ordered_json>& v, std::string_view expected) {
            return v && v->is_string() && v->get_ref<const std::string&>() == expected;
        };
        const auto is_number = [](const std::optional<ordered_json>& v, std::uint64_t expected) {
            return v && v->is_number() && *v == expected;
        };
        if (!envelope_is_object_ || !is_text(format_, BACKUP_FORMAT) ||
            !is_number(version_, BACKUP_VERSION) || !data_is_object_)
            throw ProfileBackupFormatError(BACKUP_NO_PROFILE_DATA);
        if (!is_number(data_version_, PROFILE_BACKUP_DATA_VERSION))
            throw ProfileBackupFormatError("Η έκδοση των δεδομένων backup δεν υποστηρίζεται.");
        if (!profiles_is_array_ || entries_ == 0 || entries_ > max_profiles_)
            throw ProfileBackupFormatError("Το backup πρέπει να περιέχει από 1 έως " +
                                           std::to_string(max_profiles_) + " έγκυρα προφίλ.");
        if (invalid_entry_) throw ProfileBackupFormatError("Το backup περιέχει μη έγκυρο προφίλ.");
        if (repeated_id_) throw ProfileBackupFormatError("Το backup περιέχει διπλότυπα προφίλ.");
        if (default_ && !default_->is_null() && !default_->is_string())
            throw ProfileBackupFormatError("Το προεπιλεγμένο προφίλ του backup δεν είναι έγκυρο.");

        LoadedProfiles loaded;
        if (default_ && default_->is_string() && ids_.count(default_->get_ref<const std::string&>()) > 0)
            loaded.default_profile_id = default_->get<std::string>();
        else
            loaded.default_profile_id = profiles_.front().profile_id;
        loaded.profiles = std::move(profiles_);
        profiles_.clear();
        return loaded;
    }

private:
    bool skipping() const { return skip_from_ != 0 && depth_ >= skip_from_; }

    // The caller's checkpoint, every few thousand texts and names: a crafted
    // entry of a great many members is stopped inside as well.
    void tick() {
        if (++events_ % EVENTS_BETWEEN_CHECKPOINTS == 0) check();
    }
    void check() const {
        if (checkpoint_ != nullptr && *checkpoint_) (*checkpoint_)();
    }

    bool open(bool is_object, std::size_t size) {
        if (depth_ >= MAX_STORED_JSON_DEPTH) return false;  // as deep as the whole-value reading allows
        if (entry_) {
            ++depth_;
            return is_object ? entry_->start_object(size) : entry_->start_array(size);
        }
        if (skipping()) {  // inside a value that the checks do not read
            ++depth_;
            return true;
        }
        bool skip = true;
        switch (depth_) {
            case 0:
                envelope_is_object_ = is_object;
                skip = !is_object;
                break;
            case 1:
                if (envelope_key_ == "data") {
                    start_data();
                    data_is_object_ = is_object;
                    skip = !is_object;
                } else {
                    placeholder_for(envelope_key_, data_key_);
                }
                break;
            case 2:
                if (data_key_ == "profiles") {
                    start_profiles();
                    profiles_is_array_ = !is_object;
                    skip = is_object;
                } else {
                    placeholder_for({}, data_key_);
                }
                break;
            default:  // an entry of "profiles"
                entry_.emplace(MAX_STORED_JSON_DEPTH);
                ++depth_;
                return is_object ? entry_->start_object(size) : entry_->start_array(size);
        }
        ++depth_;
        if (skip) skip_from_ = depth_;
        return true;
    }

    bool close(bool is_object) {
        --depth_;
        if (entry_) {
            if (!(is_object ? entry_->end_object() : entry_->end_array())) return false;
            if (depth_ == 3) finish_entry();
            return true;
        }
        if (skip_from_ != 0 && depth_ < skip_from_) skip_from_ = 0;
        return true;
    }

    bool value(ordered_json&& v) {
        if (entry_) return put_into_entry(std::move(v));
        if (skipping()) return true;
        switch (depth_) {
            case 0:
                envelope_is_object_ = false;
                break;
            case 1:
                if (envelope_key_ == "format") format_ = std::move(v);
                if (envelope_key_ == "version") version_ = std::move(v);
                if (envelope_key_ == "data") {
                    start_data();
                    data_is_object_ = false;
                }
                break;
            case 2:
                if (data_key_ == "data_version") data_version_ = std::move(v);
                if (data_key_ == "default_profile_id") default_ = std::move(v);
                if (data_key_ == "profiles") {
                    start_profiles();
                    profiles_is_array_ = false;
                }
                break;
            default:  // an entry that is no object
                ++entries_;
                invalid_entry_ = true;
        }
        return true;
    }

    bool put_into_entry(ordered_json&& v) {
        if (v.is_null()) return entry_->null();
        if (v.is_boolean()) return entry_->boolean(v.get<bool>());
        if (v.is_number_unsigned()) return entry_->number_unsigned(v.get<ordered_json::number_unsigned_t>());
        if (v.is_number_integer()) return entry_->number_integer(v.get<ordered_json::number_integer_t>());
        return entry_->number_float(v.get<ordered_json::number_float_t>(), {});
    }

    // A member that the checks read, holding an array or object: kept as an
    // object, which fails every check it meets.
    void placeholder_for(const std::string& envelope_key, const std::string& data_key) {
        if (depth_ == 1 && envelope_key == "format") format_ = ordered_json::object();
        if (depth_ == 1 && envelope_key == "version") version_ = ordered_json::object();
        if (depth_ == 2 && data_key == "data_version") data_version_ = ordered_json::object();
        if (depth_ == 2 && data_key == "default_profile_id") default_ = ordered_json::object();
    }

    // A repeated "data" or "profiles" member replaces the earlier one.
    void start_data() {
        data_is_object_ = false;
        data_version_.reset();
        default_.reset();
        start_profiles();
        profiles_is_array_ = false;
    }
    void start_profiles() {
        wipe_passwords(profiles_);
        profiles_.clear();
        ids_.clear();
        entries_ = 0;
        invalid_entry_ = false;
        repeated_id_ = false;
    }

    void finish_entry() {
        check();
        std::optional<ordered_json> tree = entry_->take();
        entry_.reset();
        ++entries_;
        if (entries_ > max_profiles_) {
            // Refused whatever else it holds: what was read is dropped at once.
            wipe_passwords(profiles_);
            profiles_ = {};
        }
        if (tree && entries_ <= max_profiles_ && !invalid_entry_) {
            try {
                CredentialProfile profile = credential_profile_from_json(*tree);
                if (!ids_.insert(profile.profile_id).second) repeated_id_ = true;
                append_profile(profiles_, std::move(profile));
            } catch (const InvalidValueError&) {
                invalid_entry_ = true;
            }
        }
        if (tree) secure_wipe_json(*tree);
    }

    static constexpr std::size_t EVENTS_BETWEEN_CHECKPOINTS = 4096;

    std::size_t max_profiles_;
    const BackupReadCheckpoint* checkpoint_;
    std::size_t events_ = 0;
    std::size_t depth_ = 0;
    std::size_t skip_from_ = 0;  // while depth_ >= this, the value is skipped
    std::string envelope_key_;
    std::string data_key_;
    std::optional<SecretJsonBuilder> entry_;

    bool envelope_is_object_ = false;
    std::optional<ordered_json> format_;
    std::optional<ordered_json> version_;
    bool data_is_object_ = false;
    std::optional<ordered_json> data_version_;
    std::optional<ordered_json> default_;
    bool profiles_is_array_ = false;
    std::size_t entries_ = 0;
    bool invalid_entry_ = false;
    bool repeated_id_ = false;
    std::vector<CredentialProfile> profiles_;
    std::unordered_set<std::string> ids_;
};

}  // namespace

void write_encrypted_profile_backup(const std::vector<CredentialProfile>& profiles,
                                    const std::optional<std::string>& default_profile_id,
                                    std::string_view password, std::size_t max_profiles,
                                    const BackupSink& sink) {
    check_backup_password(password);
    // Stored ids are trimmed; a default that names none of the profiles is written as null.
    std::optional<std::string> kept_default;
    if (default_profile_id) {
        for (const auto& profile : profiles) {
            if (trim(profile.profile_id) == *default_profile_id) {
                kept_default = default_profile_id;
                break;
            }
        }
    }

    BackupFileWriter writer(password, sink);
    writer.add_content(backup_content_head());
    writer.add_content(backup_data_head(kept_default));
    std::unordered_set<std::string> ids;
    ids.reserve(profiles.size());
    bool repeated_id = false;
    bool first = true;
    for (const auto& profile : profiles) {
        CredentialProfile validated = _validate_credential_profile(profile);  // InvalidValueError
        if (!ids.insert(validated.profile_id).second) repeated_id = true;
        ordered_json entry = credential_profile_to_json(std::move(validated));
        JsonWipedOnExit wipe_entry(entry);
        if (!first) writer.add_content(",");
        dump_secret_json(entry, [&writer](std::string_view piece) { writer.add_content(piece); });
        first = false;
    }
    if (repeated_id) throw CredentialStoreError("Υπάρχουν διπλότυπα προφίλ Taxisnet.");
    if (profiles.size() > max_profiles)
        throw CredentialStoreError("Το μέγιστο όριο είναι " + std::to_string(max_profiles) + " προφίλ.");
    writer.add_content("]}}");
    writer.finish();
}

LoadedProfiles read_profiles_from_encrypted_backup(std::vector<std::uint8_t>&& raw_backup,
                                                   std::string_view password, std::size_t max_profiles,
                                                   const BackupReadCheckpoint& checkpoint) {
    check_backup_password(password);
    // The container's ciphertext is read from the file's bytes, which are
    // kept until the end.
    const std::vector<std::uint8_t> file = std::move(raw_backup);
    const BackupContainer container = open_backup_container(file);
    auto key = derive_backup_key(password, container.salt);
    WipedOnExit wipe_key(key);

    std::optional<ProfileContentReader> reader;
    if (!parse_decrypted_content(container, key, reader, max_profiles, &checkpoint))
        throw ProfileBackupFormatError(BACKUP_DAMAGED);
    return reader->result();
}

}  // namespace pelora
