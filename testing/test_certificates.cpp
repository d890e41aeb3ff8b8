/*
 * Builds a small set of certificates by running the openssl command in the temporary folder. The
 * authority's key and certificate come first, then keys signed by it through a request and an
 * extension file, and a self-signed one last. The steps are chained with &&, so the first failing
 * openssl run stops the rest and leaves made_ false.
 */
#include "testing/test_certificates.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

namespace hh::testing {
namespace {

const QStringList kNewKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

// Runs openssl in the folder; false when it failed.
bool openssl(const QString& folder, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start("openssl", args);
    // A process that does not start, runs past 30 seconds, crashes or exits non-zero all count as
    // failure.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

TestCertificates::TestCertificates()
{
    const QString d = dir_.path();
    made_ = openssl(d, QStringList{"req", "-x509"} + kNewKey +
                           QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "3650", "-subj", "/CN=hhbj test CA"}) &&
            signed_by_ca("good", "IP:127.0.0.1,DNS:localhost") && signed_by_ca("other", "DNS:other.example") &&
            openssl(d, QStringList{"req", "-x509"} + kNewKey +
                           QStringList{"-keyout", "self.key", "-out", "self.pem", "-days", "3650", "-subj", "/CN=127.0.0.1",
                                       "-addext", "subjectAltName=IP:127.0.0.1"});
}

bool TestCertificates::signed_by_ca(const QString& name, const QString& alt)
{
    const QString d = dir_.path();
    // The subject alternative names go through this file because the signing step takes its
    // extensions from -extfile.
    QFile ext(dir_.filePath(name + ".ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write(("subjectAltName=" + alt + "\n").toUtf8());
    ext.close();
    return openssl(d, QStringList{"req"} + kNewKey +
                          QStringList{"-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name}) &&
           openssl(d, {"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                       name + ".pem", "-days", "3650", "-extfile", name + ".ext"});
}

} // namespace hh::testing
