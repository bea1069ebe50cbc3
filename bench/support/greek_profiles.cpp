/*
 * Builds the benchmarks' profiles by joining entries from fixed word lists with numbers drawn from
 * one seeded generator. A single loop makes each profile in full before starting the next, so a
 * shorter run gives the opening profiles of a longer one, apart from their ids. Adding, removing
 * or moving a draw changes the data that follows it.
 */
#include "greek_profiles.h"

#include <random>

namespace pelora::bench {

namespace {

// Runs parallel to LATIN_STEMS: the same index picks the surname and the user name, so both lists
// must keep the same length and order.
const std::vector<std::string> SURNAME_STEMS = {
    "Παπαδ",  "Γεωργι", "Νικολα",   "Δημητρ",  "Κωνσταντιν", "Ιωανν",      "Βασιλει", "Αθανασι", "Χριστοδουλ",
    "Μιχαηλ", "Αντωνι", "Σταυρ",    "Παναγι",  "Οικονομ",    "Καραγιαννη", "Μακρ",    "Ζαχαρι",  "Λαμπρ",
    "Ηλι",    "Θεοδωρ", "Σπυρ",     "Τσακαλ",  "Πετρ",       "Αλεξι",      "Κυριακ",  "Χατζη",   "Μαυρ",
    "Ρουσσ",  "Φωτι",   "Ξενοφωντ", "Ευαγγελ", "Ψαρρ",       "Βλαχ",       "Γκικ",    "Δρακ",    "Εμμανουηλ",
};
const std::vector<std::string> SURNAME_ENDINGS = {"όπουλος", "ίου",   "άκης", "ίδης", "άτος",
                                                  "έας",     "όγλου", "ίτης", "άκος", "ούλης"};
const std::vector<std::string> FIRST_NAMES = {
    "Γιώργος",  "Μαρία",    "Νίκος",    "Ελένη",      "Κώστας",   "Αικατερίνη", "Δημήτρης",
    "Σοφία",    "Γιάννης",  "Αγγελική", "Παναγιώτης", "Βασιλική", "Χρήστος",    "Ευαγγελία",
    "Θανάσης",  "Δέσποινα", "Μιχάλης",  "Ιωάννα",     "Σταύρος",  "Χαρίκλεια",  "Αλέξανδρος",
    "Κατερίνα", "Σπύρος",   "Ζωή",      "Ηλίας",      "Ευτυχία",  "Λευτέρης"};
const std::vector<std::string> LATIN_STEMS = {
    "papad",       "georgi",  "nikola", "dimitr",   "konstantin", "ioann",    "vasilei",    "athanasi",
    "christodoul", "michail", "antoni", "stavr",    "panagi",     "oikonom",  "karagianni", "makr",
    "zachari",     "lampr",   "ili",    "theodor",  "spyr",       "tsakal",   "petr",       "alexi",
    "kyriak",      "chatzi",  "mavr",   "rouss",    "foti",       "xenofont", "evangel",    "psarr",
    "vlach",       "gkik",    "drak",   "emmanouil"};

}  // namespace

std::vector<CredentialProfile> make_profiles(int count) {
    std::mt19937 random(20261215);
    // Each call uses up one draw and returns a reference into the list, which must not be empty.
    auto pick = [&](const auto& list) -> const auto& { return list[random() % list.size()]; };
    std::vector<CredentialProfile> profiles;
    // The count must not be negative: the cast would turn it into a huge size and reserve would
    // throw. Zero gives an empty result.
    profiles.reserve(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
        const std::size_t stem = random() % SURNAME_STEMS.size();
        std::string surname = SURNAME_STEMS[stem] + pick(SURNAME_ENDINGS);
        std::string first_name = pick(FIRST_NAMES);
        // One in ten with a first name of two (no random draw: the rest stays
        // as it was), one in a thousand with a diaeresis in the surname.
        if (n % 10 == 3) first_name += " " + FIRST_NAMES[(stem + static_cast<std::size_t>(n)) % FIRST_NAMES.size()];
        // Replaces the surname only after its draws are made, so later values do not shift.
        // Profiles 7, 1007, 2007 and so on get it, while their user name keeps the drawn stem.
        if (n % 1000 == 7) surname = "Αϊβαλιώτης";
        CredentialProfile profile;
        // The id does not come from the seeded generator.
        profile.profile_id = new_profile_id();
        profile.label = first_name + " " + surname;
        profile.username = LATIN_STEMS[stem] + std::to_string(random() % 100000);
        profile.password = "Κωδ!" + std::to_string(random());
        auto& owner = profile.owner;
        owner.first_name = first_name;
        owner.last_name = surname;
        owner.father_name = pick(FIRST_NAMES) + " " + surname;
        owner.mother_name = pick(FIRST_NAMES) + " " + SURNAME_STEMS[random() % SURNAME_STEMS.size()] + "ίου";
        // Days stop at 28 so that every month has them; years run from 1950 to 2004, with no zero
        // padding.
        owner.birth_date = std::to_string(1 + random() % 28) + "/" + std::to_string(1 + random() % 12) + "/" +
                           std::to_string(1950 + random() % 55);
        owner.birth_place = "Θεσσαλονίκη";
        owner.id_number = "ΑΚ" + std::to_string(100000 + random() % 900000);
        // Starting at 100000000 keeps it at nine digits, which the search benchmark cuts into
        // groups of three.
        owner.tax_id = std::to_string(100000000 + random() % 900000000);
        owner.city = "Αθήνα";
        owner.street = "Λεωφόρος Κηφισίας";
        owner.street_number = std::to_string(1 + random() % 300);
        owner.postal_code = std::to_string(10000 + random() % 80000);
        owner.phone = "69" + std::to_string(10000000 + random() % 90000000);
        owner.email = profile.username + "@example.gr";
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

}  // namespace pelora::bench
