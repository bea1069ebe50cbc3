// Every page of the local services says it is practice: the banner is the first
// thing in the body of each page as the server hands it out.
#include "practice/practice_pages.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QDirIterator>

#include "practice/practice_server.h"

using namespace pelora::practice;

namespace {

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

TEST(PracticeBanner, GoesRightAfterTheBodyTagOrFirstWithoutOne) {
    struct Case {
        std::string html;
        std::string before;  // what stays in front of the banner
    };
    // In the second case the front part ends at the tag's closing bracket, so attributes stay
    // whole and the newline after the tag comes behind the banner.
    const Case cases[] = {
        {"<html><body><h1>x</h1></body></html>", "<html><body>"},
        {"<head></head>\n<body class=\"page\" onload=\"go()\">\n<p>",
         "<head></head>\n<body class=\"page\" onload=\"go()\">"},
        {"<p>no body tag</p>", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::string out = with_practice_banner(c.html);
        const auto banner = out.find(std::string("<div id=\"") + PRACTICE_BANNER_ID + "\"");
        // This has to stop the test: with npos the substr below would take the whole output as the
        // front part.
        ASSERT_NE(banner, std::string::npos) << c.html;
        EXPECT_EQ(out.substr(0, banner), c.before);
        EXPECT_EQ(occurrences(out, PRACTICE_BANNER_TEXT), 1) << c.html;
        // What follows the front part must end the output unchanged. In the first case that part
        // is 12 characters long, so the output ends with "<h1>x</h1></body></html>".
        EXPECT_TRUE(out.ends_with(c.html.substr(c.before.size()))) << c.html;
    }
}

TEST(PracticeBanner, IsOnEveryPageTheServerHandsOut) {
    PracticeServer server;
    httplib::Client client("127.0.0.1", server.port());
    // The walk below picks up names ending in .html or .htm, so these two paths without an
    // extension are listed by hand.
    std::vector<std::string> paths = {"/driving-school-login", "/driving-school/candidates"};
    // A resource's path without its ":/practice" prefix is its path on the server:
    // ":/practice/a/b.html" would be requested as "/a/b.html".
    for (QDirIterator page(QStringLiteral(":/practice"), QDirIterator::Subdirectories); page.hasNext();) {
        const QString resource = page.next();
        if (resource.endsWith(QStringLiteral(".html")) || resource.endsWith(QStringLiteral(".htm")))
            paths.push_back(resource.mid(QStringLiteral(":/practice").size()).toStdString());
    }
    // If the resources were not linked in, the walk would find nothing and the loop would pass
    // after two pages; the minimum makes that fail.
    ASSERT_GT(paths.size(), 15u);
    for (const std::string& path : paths) {
        const auto response = client.Get(path);
        // A request that got no answer gives an empty result, which must not be dereferenced.
        ASSERT_TRUE(response) << path;
        EXPECT_EQ(response->status, 200) << path;
        EXPECT_EQ(occurrences(response->body, PRACTICE_BANNER_TEXT), 1) << path;
    }
    // Scripts stay as they are.
    const auto script = client.Get("/certification/flow.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->body.find(PRACTICE_BANNER_TEXT), std::string::npos);
}
