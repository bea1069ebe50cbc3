/*
 * Supplies fixed input for generated documents, so that a test knows which texts to look for in
 * the result.
 */
#pragma once
// Owners, authorized persons and a date used across the document tests and
// the documents benchmark.
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

namespace pelora::test {

inline constexpr std::chrono::year_month_day MARCH_7_2025{std::chrono::year{2025}, std::chrono::month{3},
                                                          std::chrono::day{7}};

// Each call builds a new object, so a test can overwrite single fields without affecting another.
inline nlohmann::ordered_json full_owner() {
    return {{"first_name", "Γιώργος"},
            {"last_name", "Παπαδόπουλος"},
            {"father_name", "Νίκος Παπαδόπουλος"},
            {"mother_name", "Μαρία Κωνσταντίνου"},
            {"birth_date", "5/4/1980"},
            {"birth_place", "Λάρισα"},
            {"id_number", "ΑΚ 123456"},
            {"tax_id", "123456789"},
            {"city", "Πειραιάς"},
            {"street", "Ερμού"},
            {"street_number", "12"},
            {"postal_code", "18531"},
            {"phone", "2101234567"},
            {"email", "g.papadopoulos@example.gr"}};
}

// The number is appended to each value, which makes persons distinguishable: person(2) gets the
// tax_id 999999992. Only one digit keeps that at nine digits and the phone at ten.
inline nlohmann::ordered_json person(int number) {
    const std::string n = std::to_string(number);
    return {{"first_name", "Όνομα" + n},  {"last_name", "Επώνυμο" + n}, {"father_name", "Πατέρας" + n},
            {"id_number", "ΑΒ00000" + n}, {"tax_id", "99999999" + n},   {"phone", "690000000" + n}};
}

}  // namespace pelora::test
