// Service addresses as run-time settings: the origins accepted, the settings
// file and the environment variable, and what a malformed one leaves in force.
#include "app/service_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/paths.h"
#include "isolated_home.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;

ServiceEndpoints build_defaults() {
    return ServiceEndpoints{Endpoint{"https", "docs.example.invalid", 0},
                            Endpoint{"https", "school.example.invalid", 0},
                            Endpoint{"https", "fees.example.invalid", 0}};
}

TEST(ServiceOrigin, AcceptsHttpsEverywhereAndHttpOnlyOnLoopback) {
    struct Case {
        const char* text;
        bool accepted;
        const char* url;  // START_URL-style address of "/start/" when accepted
    };
    const Case cases[] = {
        {"https://docs.example.gr", true, "https://docs.example.gr/start/"},
        {"HTTPS://Docs.Example.GR/", true, "https://docs.example.gr/start/"},
        {"https://docs.example.gr:8443", true, "https://docs.example.gr:8443/start/"},
        {"http://127.0.0.1:8080", true, "http://127.0.0.1:8080/start/"},
        {"http://127.4.5.6", true, "http://127.4.5.6/start/"},
        {"http://localhost:9000/", true, "http://localhost:9000/start/"},
        {"http://[::1]:9000", true, "http://[::1]:9000/start/"},
        {"https://[2001:db8::1]", true, "https://[2001:db8::1]/start/"},
        {"http://docs.example.gr", false, ""},    // credentials in the clear
        {"http://127.0.0.1.evil.gr", false, ""},  // looks like loopback, is not
        {"http://128.0.0.1", false, ""},
        {"ftp://docs.example.gr", false, ""},
        {"docs.example.gr", false, ""},
        {"https://", false, ""},
        {"https://docs.example.gr/start/", false, ""},  // a path is not an origin
        {"https://user@docs.example.gr", false, ""},
        {"https://docs.example.gr:0", false, ""},
        {"https://docs.example.gr:65536", false, ""},
        {"https://docs.example.gr:", false, ""},
        {"https://docs.example.gr?x=1", false, ""},
        {"https://docs..example.gr", false, ""},
        {"https://-docs.example.gr", false, ""},
        {"https://[::1", false, ""},
        {"https://docs example.gr", false, ""},
    };
    for (const Case& c : cases) {
        const auto endpoint = parse_service_origin(c.text);
        EXPECT_EQ(endpoint.has_value(), c.accepted) << c.text;
        // An unexpected refusal has already failed above, and reading the address from an empty
        // optional would be undefined.
        if (endpoint && c.accepted) {
            EXPECT_EQ(endpoint->url("/start/"), c.url) << c.text;
        }
    }
}

class ServiceSettingsFile : public ::testing::Test {
protected:
    // A settings file or variable left from elsewhere would move the endpoints under test.
    // Removing a file that is not there is no error for fs::remove.
    void SetUp() override {
        fs::remove(SERVICE_SETTINGS_PATH());
        unsetenv(SERVICE_ORIGIN_VARIABLE);
    }
    // The same clearing runs afterwards, so that nothing written here reaches tests outside this
    // fixture.
    void TearDown() override { SetUp(); }
    void write(const std::string& content) { test::write_file(SERVICE_SETTINGS_PATH(), content); }
};

TEST_F(ServiceSettingsFile, WithoutFileOrVariableTheBuildsHostsStandSilently) {
    const ServiceSettings settings = load_service_settings(build_defaults());
    EXPECT_EQ(settings.endpoints.START_URL(), "https://docs.example.invalid/start/");
    // Having no file is a normal state and is not logged.
    EXPECT_TRUE(settings.log_lines.empty());
}

TEST_F(ServiceSettingsFile, EachServiceMovesOnItsOwnAndMissingOnesKeepTheirDefaults) {
    // The driving school is left out and must keep its default host, while port 444 must appear in
    // the e-Paravolo address.
    write(
        R"({"version": 1, "certification": "https://docs.gov.example", "eparavolo": "https://fees.example:444"})");
    const ServiceSettings settings = load_service_settings(build_defaults());
    EXPECT_EQ(settings.endpoints.START_URL(), "https://docs.gov.example/start/");
    EXPECT_EQ(settings.endpoints.DRIVING_SCHOOL_LOGIN_URL(),
              "https://school.example.invalid/driving-school-login");
    EXPECT_EQ(settings.endpoints.EPARAVOLO_WELCOME_URL(),
              "https://fees.example:444/sgsisapps/eparavolo/public/welcome.htm");
    EXPECT_TRUE(settings.log_lines.empty());
}

TEST_F(ServiceSettingsFile, AMalformedFileLeavesEveryDefaultAndNamesTheFileOnce) {
    // The file is taken as a whole or not at all. In the fifth entry the certification address is
    // good, but the http address beside it is refused, and so both are dropped. A misspelt key or
    // a number in place of text has the same effect.
    const char* malformed[] = {
        "not json",
        "[]",
        R"({"certification": "https://docs.gov.example"})",                // no version
        R"({"version": 2, "certification": "https://docs.gov.example"})",  // unknown version
        R"({"version": 1, "certification": "https://docs.gov.example", "driving_school": "http://school.example"})",
        R"({"version": 1, "certifcation": "https://docs.gov.example"})",  // misspelt service
        R"({"version": 1, "certification": 443})",
    };
    for (const char* content : malformed) {
        write(content);
        const ServiceSettings settings = load_service_settings(build_defaults());
        // Every object in the list names a certification host, so a file applied in part would
        // show in this address.
        EXPECT_EQ(settings.endpoints.START_URL(), "https://docs.example.invalid/start/") << content;
        // The size is asserted, not just expected, because the lines below read the first element.
        ASSERT_EQ(settings.log_lines.size(), 1u) << content;
        EXPECT_NE(settings.log_lines[0].find(SERVICE_SETTINGS_PATH().string()), std::string::npos);
        EXPECT_NE(settings.log_lines[0].find("δεν είναι έγκυρο"), std::string::npos);
    }
}

TEST_F(ServiceSettingsFile, TheVariablePointsAllThreeAtOneOriginAndABadValueIsIgnored) {
    // The file moves only the certification service, so the checks below show that the variable
    // outranks the file there and reaches the other two services as well.
    write(R"({"version": 1, "certification": "https://docs.gov.example"})");
    setenv(SERVICE_ORIGIN_VARIABLE, "http://127.0.0.1:8123", 1);
    ServiceSettings settings = load_service_settings(build_defaults());
    EXPECT_EQ(settings.endpoints.START_URL(), "http://127.0.0.1:8123/start/");
    EXPECT_EQ(settings.endpoints.DRIVING_SCHOOL_CANDIDATES_URL(),
              "http://127.0.0.1:8123/driving-school/candidates");
    EXPECT_EQ(settings.endpoints.EPARAVOLO_WELCOME_URL(),
              "http://127.0.0.1:8123/sgsisapps/eparavolo/public/welcome.htm");
    EXPECT_TRUE(settings.log_lines.empty());

    // Plain http to a host that is not loopback is refused here just as in the file. The fallback
    // is one level, to the file's address and not to the build's default, and one log line names
    // the variable.
    setenv(SERVICE_ORIGIN_VARIABLE, "http://fixtures.example:8123", 1);
    settings = load_service_settings(build_defaults());
    EXPECT_EQ(settings.endpoints.START_URL(), "https://docs.gov.example/start/");  // the file still holds
    ASSERT_EQ(settings.log_lines.size(), 1u);
    EXPECT_NE(settings.log_lines[0].find(SERVICE_ORIGIN_VARIABLE), std::string::npos);
}

}  // namespace
}  // namespace pelora
