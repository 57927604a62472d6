// A server that takes the connection and never answers (a host that hangs) costs a connection
// no more than its bound: the kernel accepts on a listening socket nobody serves.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "OdbcConnection.h"
#include "PostgresAddress.h"
#include "TestPostgres.h"

namespace {

// Owns a listening socket on the loopback address that no code ever accepts from.
class SilentListener {
public:
    // The address starts zeroed, so bind asks for port 0 and the kernel picks a free one;
    // getsockname then fills in which. The condition stops at the first call that fails. A
    // constructor cannot use ASSERT, so the failure is added by hand.
    SilentListener() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(socket_, 4) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no listening socket";
        }
        // The port comes back in network byte order and is turned into the host's, as
        // PostgresAddress takes a plain number.
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() {
        if (socket_ >= 0) ::close(socket_);
    }
    // The destructor closes the descriptor, so a copy would close it a second time.
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }

private:
    int socket_;
    int port_ = 0;
};

}  // namespace

// The client's TCP connection succeeds, so unlike with a closed port nothing reports an error by
// itself; only the timeout can end the attempt.
TEST(OdbcConnection, AServerThatNeverAnswersFailsWithinTheBound) {
    SilentListener listener;
    PostgresAddress address = TheTestPostgres().address;
    address.port = listener.port();
    const std::chrono::seconds timeout{1};
    const auto started = std::chrono::steady_clock::now();
    auto connection = OdbcConnection::Open(ConnectionStringFor(address, timeout), timeout);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(connection.ok());
    EXPECT_EQ(connection.failure().sqlState, "08001");
    // With 1 second asked for, at least 900 milliseconds must pass, the difference allowing for
    // rounding. A quicker failure would mean that the connection was refused and the wait never
    // tested.
    EXPECT_GE(took, std::chrono::milliseconds{900}) << "it waited for the server";
    EXPECT_LT(took, kLongestLoginTimeout);
}
