#include "bridge/VNLWhitelist.hpp"
#include "platform/VNLLog.hpp"

#include <gtest/gtest.h>

namespace varnel {
namespace {

const std::string kTlds
    = "(aero|asia|arpa|biz|cat|com|coop|edu|gov|info|int|jobs|mil|mobi|museum|name|net|org|pro|tel|travel|xxx|[a-z][a-z])";

TEST(Whitelist, ExpandsEachEntryIntoAnExpression)
{
    const std::vector<std::pair<std::string, std::string>> table {
        { "example.net", "example\\.net" },
        { "*.example.net", "(\\s{0}|.*\\.)example\\.net" },
        { "example.*", "example\\." + kTlds },
        { "*.example.*", "(\\s{0}|.*\\.)example\\." + kTlds },
        { "10.0.0.*", "10\\.0\\.0\\..*" },
        { "300.1.1.*", "300\\.1\\.1\\." + kTlds },
        { "https://example.net/some/path?q=1", "example\\.net" },
    };
    for (const auto& [entry, expected] : table) {
        VNLWhitelist whitelist(std::vector<std::string> { entry });
        ASSERT_TRUE(whitelist.expandedWhitelist()) << entry;
        ASSERT_EQ(whitelist.expandedWhitelist()->size(), 1u) << entry;
        EXPECT_EQ(whitelist.expandedWhitelist()->front(), expected) << entry;
    }
}

struct HostCase {
    std::string entry;
    std::string url;
    bool allowed;
};

TEST(Whitelist, MatchesWholeHostsCaseSensitively)
{
    const std::vector<HostCase> table {
        { "*.example.net", "http://example.net/", true },
        { "*.example.net", "http://a.b.example.net/x", true },
        { "*.example.net", "http://badexample.net/", false },
        { "*.example.net", "http://example.edu/", false },
        { "example.*", "http://example.net/", true },
        { "example.*", "https://example.de/", true },
        { "example.*", "http://example.co.uk/", false },
        { "example.*", "http://example.network/", false },
        { "192.168.1.*", "http://192.168.1.25/", true },
        { "192.168.1.*", "http://192.168.10.5/", false },
        { "300.1.1.*", "http://300.1.1.7/", false },
        { "300.1.1.*", "http://300.1.1.de/", true },
        { "example.net", "http://Example.net/", false },
        { "example.net", "http://example.net:8080/path", true },
        { "example.net", "http://www.example.net/", false },
        { "example.net", "http://example.net.evil.com/", false },
        { "http://example.net/only/this/path", "http://example.net/elsewhere", true },
        { "127.0.0.1", "http://127.0.0.1:4321/", true },
        { "127.0.0.1", "http://127.0.0.10/", false },
    };
    for (const auto& [entry, url, allowed] : table) {
        VNLWhitelist whitelist(std::vector<std::string> { entry });
        EXPECT_EQ(whitelist.URLIsAllowed(url), allowed) << entry << " / " << url;
    }
}

TEST(Whitelist, UrlTricksCannotSmuggleAnotherHost)
{
    VNLWhitelist whitelist(std::vector<std::string> { "example.net", "*.trusted.org" });
    const std::vector<std::string> refused {
        "http://example.net@evil.com/",
        "http://example.net:80@evil.com/",
        "http://evil.com\\@example.net/",
        "http://evil.com\\.trusted.org/",
        "http://evil.com/\\..trusted.org",
        "http://evil.com#@example.net/",
        "http://evil.com?@example.net/",
        "http://example.net%00.evil.com/",
        "http://evil.com%2F.trusted.org/",
        "http://evil .trusted.org/",
        "not a url at all",
        "http:example.net",
        "",
    };
    LogCapture log;
    for (const auto& url : refused)
        EXPECT_FALSE(whitelist.URLIsAllowed(url)) << url;
    EXPECT_TRUE(whitelist.URLIsAllowed("http://user@example.net/"));
    EXPECT_TRUE(whitelist.URLIsAllowed("http://%65xample.net/")) << "the engine decodes the host the same way";
    EXPECT_EQ(log.count("ERROR whitelist rejection: url='"), refused.size());
}

TEST(Whitelist, IPv4PatternsNeedFourOctetsOrWildcards)
{
    EXPECT_TRUE(VNLWhitelist::isIPv4Address("10.0.0.1"));
    EXPECT_TRUE(VNLWhitelist::isIPv4Address("255.*.0.*"));
    EXPECT_FALSE(VNLWhitelist::isIPv4Address("256.0.0.1"));
    EXPECT_FALSE(VNLWhitelist::isIPv4Address("10.0.0"));
    EXPECT_FALSE(VNLWhitelist::isIPv4Address("10.0.0.1.2"));
    EXPECT_FALSE(VNLWhitelist::isIPv4Address("10..0.1"));
    EXPECT_FALSE(VNLWhitelist::isIPv4Address("a.b.c.d"));
    EXPECT_FALSE(VNLWhitelist::isIPv4Address("-1.0.0.1"));
}

TEST(Whitelist, SingleWildcardAllowsEveryHostAndEndsProcessing)
{
    VNLWhitelist whitelist(std::vector<std::string> { "example.net", "*", "other.org" });
    EXPECT_TRUE(whitelist.allowAll());
    ASSERT_TRUE(whitelist.expandedWhitelist());
    EXPECT_EQ(*whitelist.expandedWhitelist(), std::vector<std::string> { "example\\.net" });
    EXPECT_TRUE(whitelist.URLIsAllowed("http://anything.example.com/"));
}

TEST(Whitelist, MissingAndEmptyConfigurationsRefuseEverything)
{
    LogCapture log;
    VNLWhitelist missing(std::nullopt);
    EXPECT_TRUE(log.contains("ERROR: VNLWhitelist was not initialized properly, all urls will be disallowed."));
    EXPECT_FALSE(missing.expandedWhitelist());
    log.clear();
    EXPECT_FALSE(missing.URLIsAllowed("http://example.net/"));
    EXPECT_TRUE(log.lines().empty()) << "refused without a log when never initialised";

    VNLWhitelist empty(std::vector<std::string> {});
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(empty.URLIsAllowed("http://example.net/"));
    EXPECT_EQ(log.lines(), std::vector<std::string> { "ERROR whitelist rejection: url='http://example.net/'" });
}

TEST(Whitelist, SkipsEntriesWithoutHostOrValidExpression)
{
    VNLWhitelist whitelist(std::vector<std::string> { "example.net:8080", "bad(host", "example.org" });
    ASSERT_TRUE(whitelist.expandedWhitelist());
    EXPECT_EQ(whitelist.expandedWhitelist()->size(), 2u);
    EXPECT_FALSE(whitelist.URLIsAllowed("http://example.net/"));
    EXPECT_FALSE(whitelist.URLIsAllowed("http://bad(host/"));
    EXPECT_TRUE(whitelist.URLIsAllowed("http://example.org/"));
}

TEST(Whitelist, SchemesAreComparedExactly)
{
    VNLWhitelist whitelist(std::vector<std::string> {});
    for (const char* scheme : { "http", "https", "ftp", "ftps" })
        EXPECT_TRUE(whitelist.schemeIsAllowed(scheme)) << scheme;
    for (const char* scheme : { "file", "mailto", "HTTP", "app", "" })
        EXPECT_FALSE(whitelist.schemeIsAllowed(scheme)) << scheme;
}

TEST(Whitelist, RejectionTextMasksPasswords)
{
    EXPECT_EQ(VNLWhitelist::errorStringForURL("http://evil.com/a?b=c"), "ERROR whitelist rejection: url='http://evil.com/a?b=c'");
    const std::string masked = VNLWhitelist::errorStringForURL("http://joe:secret@evil.com/a");
    EXPECT_EQ(masked.find("secret"), std::string::npos) << masked;
    EXPECT_NE(masked.find("evil.com/a"), std::string::npos) << masked;
}

TEST(Whitelist, CopiesJudgeLikeTheOriginal)
{
    auto original = std::make_unique<VNLWhitelist>(std::vector<std::string> { "*.example.net" });
    VNLWhitelist copy(*original);
    original.reset();
    EXPECT_TRUE(copy.URLIsAllowed("http://a.example.net/"));
    EXPECT_FALSE(copy.URLIsAllowed("http://a.example.org/"));
}

} // namespace
} // namespace varnel
