#pragma once
// The test CA, made once per test process, with its root written out as a CA bundle.
#include <string>
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tests/Fixtures/TestCertificateAuthority.h"

struct SharedTestTrust
{
    TestCertificateAuthority authority;
    TemporaryFolder folder{"vx-net"};
    std::string bundlePath = folder.String() + "/bundle.pem";

    SharedTestTrust() { authority.WriteBundle(bundlePath); }

    static const SharedTestTrust& Get()
    {
        static const SharedTestTrust trust;
        return trust;
    }
};
