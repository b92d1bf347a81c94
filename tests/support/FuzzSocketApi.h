// A socket whose every receive (bytes, would-block, closed, error) comes from fuzz input.
#pragma once

#include "platform/Winsock.h"

#include <cstddef>
#include <cstdint>

class FuzzSocketApi : public plat::SocketApi {
public:
    FuzzSocketApi(const std::uint8_t* data, std::size_t size)
        : m_data(data), m_size(size), m_scope(*this) {}

    int WSAStartup(plat::WORD, plat::WSADATA*) override { return 0; }
    int WSACleanup() override { return 0; }
    plat::SOCKET socket(int, int, int) override { return 5; }
    int connect(plat::SOCKET, const plat::sockaddr*, int) override { return 0; }
    int ioctlsocket(plat::SOCKET, long, plat::u_long*) override { return 0; }
    int send(plat::SOCKET, const char*, int len, int) override {
        // Sends fail now and then, as they do on a broken connection.
        return Next() == 0xFF ? Fail(plat::WSAECONNRESET) : len;
    }
    int recv(plat::SOCKET, char* buf, int len, int) override {
        if (m_pos >= m_size)
            return Fail(plat::WSAEWOULDBLOCK);
        std::uint8_t op = Next();
        switch (op >> 6) {
        case 0: { // up to 63 bytes of data, as much as the caller wants of them
            int n = op & 0x3F;
            int got = 0;
            while (got < n && got < len && m_pos < m_size)
                buf[got++] = static_cast<char>(Next());
            if (got == 0)
                return Fail(plat::WSAEWOULDBLOCK);
            return got;
        }
        case 1:
            return Fail(plat::WSAEWOULDBLOCK);
        case 2:
            return 0; // closed
        default:
            return Fail(plat::WSAECONNRESET);
        }
    }
    int WSAGetLastError() override { return m_error; }
    int shutdown(plat::SOCKET, int) override { return 0; }
    int closesocket(plat::SOCKET) override { return 0; }
    void Sleep(std::uint32_t ms) override { sleptMs += ms; }

    std::uint64_t sleptMs = 0;

private:
    std::uint8_t Next() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    int Fail(int e) {
        m_error = e;
        return plat::SOCKET_ERROR;
    }
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    int m_error = 0;
    plat::SocketApiScope m_scope;
};
