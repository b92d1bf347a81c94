// Where the page is reached, and so which Host headers the gate lets through.
#include "cli/serve/ServeCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Texts = std::vector<std::string>;

TEST(PageHosts, OneAddressOrEveryInterfaceAndTheDefaultPortLeftOut) {
    const Texts interfaces{"192.168.1.20", "10.1.2.3"};
    EXPECT_EQ(PageAddresses("127.0.0.1", interfaces), Texts{"127.0.0.1"});
    EXPECT_EQ(PageAddresses("192.168.1.20", {}), Texts{"192.168.1.20"});
    // The wildcard is no address a browser can open, so it turns into loopback first and then the
    // interfaces in their given order; with none given, loopback alone is left.
    EXPECT_EQ(PageAddresses("0.0.0.0", interfaces),
              (Texts{"127.0.0.1", "192.168.1.20", "10.1.2.3"}));
    EXPECT_EQ(PageAddresses("0.0.0.0", {}), Texts{"127.0.0.1"});
    EXPECT_EQ(PageHosts({"127.0.0.1", "192.168.1.20"}, 21080),
              (Texts{"127.0.0.1:21080", "192.168.1.20:21080"}));
    // Browsers leave port 80 out of an http Host header, so this port gives both forms.
    EXPECT_EQ(PageHosts({"192.168.1.20"}, 80), (Texts{"192.168.1.20:80", "192.168.1.20"}));
    std::string error;
    EXPECT_TRUE(CheckListenAddress("127.0.120.61:21080", error)) << error;
    EXPECT_FALSE(CheckListenAddress("127.0.120.61", error));
    // A port is required, and 99999 lies above 65535.
    EXPECT_FALSE(CheckListenAddress("0.0.0.0:99999", error));
}
