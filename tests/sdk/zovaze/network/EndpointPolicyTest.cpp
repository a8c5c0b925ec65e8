// Plain HTTP only to this machine: the policy by itself, and the network client refusing to send.
#include "sdk/zovaze/network/EndpointPolicy.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/net/URLError.hpp"
#include "sdk/zovaze/network/ZOVNetworkClient.hpp"
#include "tests/sdk/zovaze/support/NetworkTestSupport.hpp"

#include <gtest/gtest.h>

namespace {

TEST(EndpointPolicy, PlainHttpIsAllowedOnlyToALoopbackAddress) {
    const std::pair<const char*, bool> cases[] = {
        {"https://settings.zovaze.io/spi/v2/platforms/ios/apps/x/settings", true},
        {"HTTPS://api.zovaze.io", true},
        {"http://127.0.0.1:8443/settings", true},
        {"http://127.45.6.7/x", true},
        {"HTTP://127.0.0.1", true},
        {"http://user:secret@127.0.0.1:80/x", true},
        {"http://[::1]:8080/x", true},
        {"http://[::ffff:127.0.0.1]/x", true},
        {"http://settings.zovaze.io/x", false},
        {"http://localhost:8080/x", false}, // a name: what it resolves to is not ours to trust
        {"http://128.0.0.1/x", false},
        {"http://[::2]/x", false},
        {"http://127.0.0.1.example.invalid/x", false},
        {"http://evil.invalid/?next=http://127.0.0.1/", false},
        {"http://evil.invalid#@127.0.0.1", false},
        {"ftp://127.0.0.1/x", false},
        {"127.0.0.1/x", false},
        {"http:///x", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(zovaze::isURLAllowedForSDKRequest(url), allowed) << url;
}

TEST(EndpointPolicy, TheClientRefusesAPlainHttpRequestBeforeSendingAnything) {
    auto client = ZOVNetworkClient::init();
    ns::ConsoleCapture console;
    // A name that never resolves: were the request sent anyway, it would still reach no one.
    net::URLRequest request("http://settings.example.invalid/settings");
    int dataCalls = 0;
    client->startDataTaskWithRequest(request, 10,
                                     [&](const auto& body, const auto& response, const auto& error) {
                                         ++dataCalls;
                                         EXPECT_FALSE(body);
                                         EXPECT_FALSE(response);
                                         ASSERT_TRUE(error);
                                         EXPECT_EQ(error->domain(), "ZOVNetworkError");
                                         EXPECT_EQ(error->code(), -3);
                                     });
    int downloadCalls = 0;
    client->startDownloadTaskWithRequest(request, 1, [&](const auto& file, const auto&, const auto& error) {
        ++downloadCalls;
        EXPECT_FALSE(file);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), -3);
    });
    EXPECT_EQ(dataCalls, 1); // synchronously, on this thread
    EXPECT_EQ(downloadCalls, 1);
    ASSERT_EQ(console.lines().size(), 2u);
    EXPECT_EQ(console.lines()[0].rfind("[Zovaze] Refusing to send a request to "
                                       "http://settings.example.invalid/settings: plain HTTP is allowed only",
                                       0),
              0u)
        << console.lines()[0];
}

// A redirect from the pinned server to another HTTPS server meets the pins again: one the system trusts
// but the pins do not gets no request; a pinned one does.
TEST(EndpointPolicy, PinningHoldsOnEveryHop) {
    auto pinnedRoot = velotest::makeRootAuthority("Hop Pinned Root");
    auto otherRoot = velotest::makeRootAuthority("Hop System Root");
    auto pinnedLeaf = velotest::makeServerCertificate(*pinnedRoot);
    auto otherLeaf = velotest::makeServerCertificate(*otherRoot);
    net::ServerTrust::overrideSystemAnchorCertificates(std::vector{otherRoot->netCertificate()});
    std::atomic<int> reached{0};
    velotest::TestHTTPSServer pinnedTarget(*pinnedLeaf);
    velotest::TestHTTPSServer otherTarget(*otherLeaf);
    for (auto* target : {&pinnedTarget, &otherTarget}) {
        target->routes().Get("/in", [&](const httplib::Request&, httplib::Response& response) {
            ++reached;
            response.set_content("{}", "application/json");
        });
        target->start();
    }
    velotest::TestHTTPSServer start(*pinnedLeaf);
    start.routes().Get(R"(/to/(\w+))", [&](const httplib::Request& request, httplib::Response& response) {
        response.set_redirect((request.matches[1] == "pinned" ? pinnedTarget : otherTarget).url("/in"), 302);
    });
    start.start();
    auto client =
        ZOVNetworkClient::initWithQueue(nullptr, zovaze::CertificateArray{pinnedRoot->netCertificate()});

    auto refused = velotest::runClientData(*client, net::URLRequest(start.url("/to/other")), 0);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->domain(), net::URLErrorDomain) << refused.error->description();
    EXPECT_EQ(reached.load(), 0);
    auto followed = velotest::runClientData(*client, net::URLRequest(start.url("/to/pinned")), 0);
    EXPECT_FALSE(followed.error) << followed.error->description();
    EXPECT_EQ(reached.load(), 1);
    net::ServerTrust::overrideSystemAnchorCertificates(std::nullopt);
}

} // namespace
