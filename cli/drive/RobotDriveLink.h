// roxu drive's link to one robot: the panel's sender and queries on a CRobotLink.
#pragma once

#include "cli/drive/DriveLink.h"
#include "link/IpAddress4.h"

class CRobotLink;

class RobotDriveLink : public DriveLink {
public:
    RobotDriveLink(CRobotLink& link, const IpAddress4& address)
        : m_link(link), m_address(address) {}

    bool Send(const char* text) override;
    int Query(const char* variable, bool& gone) override;
    bool Reopen() override;
    void Close() override;

private:
    CRobotLink& m_link;
    IpAddress4 m_address;
};
