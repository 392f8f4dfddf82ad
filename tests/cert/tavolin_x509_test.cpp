// TavolinX509 against the openssl tool: every certificate file of the corpus and certificates
// made here (RSA and EC, self-signed and CA-issued, with and without a key identifier, serials
// chosen for their hex forms). Names are compared by canonical key, since the two tools spell
// attribute types differently ("E" and "emailAddress").
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cert/CertTestUtil.h"
#include "host/cert/DistinguishedName.h"
#include "host/cert/TavolinX509.h"
#include "host/log/_tvLogger.h"
#include "host/text/StringBuffer.h"
#include "host/text/XString.h"
#include "support/DataTable.h"

namespace xmldsig {
namespace {

using testutil::fileBytes;
using testutil::OpensslFacts;
using testutil::withoutColons;

std::string canonKey(const std::string& dn) {
    _tvLogger log;
    StringBuffer key;
    DistinguishedName::toTvCanonHashKey(dn.c_str(), key, log);
    return key.str();
}

std::string pemBody(const std::string& pem) {
    std::string body;
    std::istringstream lines(pem);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("-----", 0) != 0) body += line;
    return body;
}

// Checks every property openssl reported for the file against ours.
void expectMatchesOpenssl(const TavolinX509& cert, const OpensslFacts& facts) {
    _tvLogger log;
    XString serial, subject, subjectDerOrder, issuer, issuerCn, sha1, from, to;
    cert.get_SerialNumber(serial, log);
    EXPECT_EQ(serial.getUtf8(), facts.at("serial"));

    ASSERT_TRUE(cert.getDN(true, true, subject, log, 0));
    ASSERT_TRUE(cert.getDN(true, false, subjectDerOrder, log, 0));
    ASSERT_TRUE(cert.getDN(false, true, issuer, log, 0));
    EXPECT_EQ(canonKey(subject.getUtf8()), canonKey(facts.at("subject"))) << subject.getUtf8();
    EXPECT_EQ(canonKey(subjectDerOrder.getUtf8()), canonKey(facts.at("subject")));
    EXPECT_EQ(canonKey(issuer.getUtf8()), canonKey(facts.at("issuer"))) << issuer.getUtf8();

    // The issuer CN as the verifier takes it from X509IssuerName text.
    StringBuffer cnFromText;
    cert.get_IssuerCN(issuerCn, log);
    if (DistinguishedName::getDnPart(facts.at("issuer").c_str(), "CN", cnFromText, log)) {
        cnFromText.trim2();
        EXPECT_EQ(issuerCn.getUtf8(), cnFromText.str());
    } else {
        EXPECT_STREQ(issuerCn.getUtf8(), "");
    }

    ASSERT_TRUE(cert.get_Sha1Thumbprint(sha1));
    EXPECT_EQ(sha1.getUtf8(), withoutColons(facts.at("sha1 Fingerprint")));

    DataBuffer ski;
    StringBuffer skiHex;
    if (facts.count("ski") != 0) {
        ASSERT_TRUE(cert.getSubjectKeyId(ski));
        ski.encodeDB("hex", skiHex);
        EXPECT_EQ(skiHex.str(), withoutColons(facts.at("ski")));
    } else {
        EXPECT_FALSE(cert.getSubjectKeyId(ski));
    }

    ASSERT_TRUE(cert.get_ValidFromStr(from));
    ASSERT_TRUE(cert.get_ValidToStr(to));
    std::string nb = facts.at("notBefore"), na = facts.at("notAfter");
    std::replace(nb.begin(), nb.end(), ' ', 'T');
    std::replace(na.begin(), na.end(), ' ', 'T');
    EXPECT_EQ(from.getUtf8(), nb);
    EXPECT_EQ(to.getUtf8(), na);

    if (facts.count("pubkey") != 0) {
        DataBuffer spki;
        StringBuffer b64;
        ASSERT_TRUE(cert.get_PublicKey(spki, log));
        spki.encodeDB("base64", b64);
        EXPECT_EQ(b64.str(), pemBody(facts.at("pubkey")));
    }
}

class TavolinX509Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(TavolinX509Corpus, AgreesWithOpensslTool) {
    const OpensslFacts facts = testutil::opensslFacts(GetParam());
    _tvLogger log;
    TavolinX509 cert;
    const bool loaded = cert.loadX509Any(fileBytes(GetParam()), log);
    if (facts.empty()) {
        EXPECT_FALSE(loaded) << "openssl does not read this file as a certificate";
        EXPECT_FALSE(log.entries().empty());
        return;
    }
    ASSERT_TRUE(loaded) << log.renderText();
    expectMatchesOpenssl(cert, facts);
}

INSTANTIATE_TEST_SUITE_P(Files, TavolinX509Corpus, ::testing::ValuesIn(testutil::corpusCertFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return testutil::testNameFor(info.param);
                         });

TEST(TavolinX509Corpus, FindsCertificateFiles) {
    EXPECT_GT(testutil::corpusCertFiles().size(), 50u);
}

class TavolinX509Generated : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_factory = new testutil::CertFactory();
        s_caPem = s_factory->selfSigned("ca", "ec", "/C=US/O=Test/CN=Generated CA", "1", true);
    }
    static void TearDownTestSuite() {
        delete s_factory;
        s_factory = nullptr;
    }
    static testutil::CertFactory* s_factory;
    static std::string s_caPem;
};
testutil::CertFactory* TavolinX509Generated::s_factory = nullptr;
std::string TavolinX509Generated::s_caPem;

TEST_F(TavolinX509Generated, AgreesWithOpensslToolInPemAndDer) {
    ASSERT_FALSE(s_caPem.empty());
    for (const test::DataRow& c : test::loadTable("cert/generated_certs.tsv")) {
        SCOPED_TRACE(c["name"]);
        const bool issued = c.flag("issuedByCa"), withSki = c.flag("withSki");
        const std::string pem = issued
                                    ? s_factory->issued(c["name"], c["keyType"], c["subject"],
                                                        c["setSerial"], "ca", withSki)
                                    : s_factory->selfSigned(c["name"], c["keyType"], c["subject"],
                                                            c["setSerial"], withSki);
        ASSERT_FALSE(pem.empty());
        const std::string der = s_factory->toDer(pem);
        ASSERT_FALSE(der.empty());
        const OpensslFacts facts = testutil::opensslFacts(pem);
        ASSERT_FALSE(facts.empty());
        EXPECT_EQ(facts.at("serial"), c["serialHex"]);  // the tool agrees with our expectation
        EXPECT_EQ(facts.count("ski") != 0, withSki);

        for (const std::string& file : {pem, der}) {
            _tvLogger log;
            TavolinX509 cert;
            ASSERT_TRUE(cert.loadX509Any(fileBytes(file), log)) << log.renderText();
            expectMatchesOpenssl(cert, facts);
            EXPECT_EQ(cert.isSelfIssued(), !issued);
        }
    }
}

TEST_F(TavolinX509Generated, KeyIdentifierIsComputedWhenTheExtensionIsAbsent) {
    const std::string pem = s_factory->selfSigned("nokid", "rsa", "/CN=No kid", "3", false);
    _tvLogger log;
    TavolinX509 cert;
    ASSERT_TRUE(cert.loadX509Any(fileBytes(pem), log));
    DataBuffer ski, computed;
    EXPECT_FALSE(cert.getSubjectKeyId(ski));
    ASSERT_TRUE(cert.getSubjectKeyIdOrComputed(computed));
    // openssl's "hash" method is the same SHA-1 of the key bits: a copy with the extension
    // added by openssl must carry exactly what we computed.
    const std::string withExt = s_factory->path("nokid-ext.pem");
    ASSERT_TRUE(testutil::CertFactory::run(
        "openssl x509 -in " + testutil::shellQuote(pem) + " -signkey " +
        testutil::shellQuote(s_factory->path("nokid.key")) + " -extfile " +
        testutil::shellQuote(s_factory->path("openssl.cnf")) + " -extensions ca_ski -out " +
        testutil::shellQuote(withExt)));
    TavolinX509 again;
    ASSERT_TRUE(again.loadX509Any(fileBytes(withExt), log));
    DataBuffer fromExt;
    ASSERT_TRUE(again.getSubjectKeyId(fromExt));
    EXPECT_TRUE(fromExt.equals(computed));
}

TEST_F(TavolinX509Generated, IssuedCertificateVerifiesUnderItsIssuerOnly) {
    const std::string leaf =
        s_factory->issued("chainleaf", "rsa", "/CN=Chain leaf", "11", "ca", true);
    const std::string other = s_factory->selfSigned("otherca", "ec", "/C=US/O=Test/CN=Generated CA",
                                                    "1", true);  // same name, other key
    _tvLogger log;
    TavolinX509 leafCert, caCert, otherCert;
    ASSERT_TRUE(leafCert.loadX509Any(fileBytes(leaf), log));
    ASSERT_TRUE(caCert.loadX509Any(fileBytes(s_caPem), log));
    ASSERT_TRUE(otherCert.loadX509Any(fileBytes(other), log));
    EXPECT_TRUE(leafCert.isIssuedBy(caCert));
    EXPECT_FALSE(leafCert.isIssuedBy(otherCert));
    EXPECT_FALSE(caCert.isIssuedBy(leafCert));
}

// With openssl's "default" string mask, names are written as BMPString and T61String; they
// come out as UTF-8 all the same.
TEST_F(TavolinX509Generated, BmpAndT61NamesReadAsUtf8) {
    const std::string cfg = s_factory->path("mask.cnf");
    {
        std::ofstream out(cfg);
        out << "[req]\ndistinguished_name = dn\nprompt = no\nstring_mask = default\n[dn]\n";
    }
    const std::string pem = s_factory->path("mask.pem");
    ASSERT_TRUE(
        testutil::CertFactory::run("openssl req -x509 -new -config " + testutil::shellQuote(cfg) +
                                   " -key " + testutil::shellQuote(s_factory->path("ca.key")) +
                                   " -subj '/CN=Ünïcödé 中文/O=Café/OU=plain' -utf8 -days 2 -out " +
                                   testutil::shellQuote(pem)));
    bool ok = false;
    const std::string dump =
        testutil::runCommand("openssl asn1parse -in " + testutil::shellQuote(pem) +
                                 " | grep -a -c -E 'BMPSTRING|T61STRING'",
                             ok);
    ASSERT_EQ(dump.substr(0, 1), "4");  // both names, both types

    _tvLogger log;
    TavolinX509 cert;
    ASSERT_TRUE(cert.loadX509Any(fileBytes(pem), log));
    expectMatchesOpenssl(cert, testutil::opensslFacts(pem));
    XString subject;
    ASSERT_TRUE(cert.getDN(true, true, subject, log, 0));
    EXPECT_STREQ(subject.getUtf8(), "OU=plain, O=Café, CN=Ünïcödé 中文");
}

TEST(TavolinX509Load, FormsOfTheSameCertificateGiveTheSameDer) {
    const std::string pemPath = std::string(XMLDSIG_CORPUS_DIR) + "/xmlsec/keys/cacert.pem";
    const std::string derPath = std::string(XMLDSIG_CORPUS_DIR) + "/xmlsec/keys/cacert.der";
    const DataBuffer der = fileBytes(derPath);
    StringBuffer b64;
    der.encodeDB("base64", b64);
    std::string wrapped;  // base64 with line breaks, as X509Certificate elements carry it
    for (std::size_t i = 0; i < b64.getSize(); i += 64) wrapped += b64.str().substr(i, 64) + "\r\n";
    _tvLogger log;
    TavolinX509 fromPem, fromDer, fromB64;
    ASSERT_TRUE(fromPem.loadX509Any(fileBytes(pemPath), log));
    ASSERT_TRUE(fromDer.loadX509Der(der, log));
    ASSERT_TRUE(fromB64.loadX509Base64(wrapped.data(), wrapped.size(), log));
    for (const TavolinX509* c : {&fromPem, &fromDer, &fromB64}) {
        DataBuffer out;
        c->getCertDer(out);
        EXPECT_TRUE(out.equals(der));
    }
}

TEST(TavolinX509Load, BadInputFailsWithALogLine) {
    const DataBuffer good = fileBytes(std::string(XMLDSIG_CORPUS_DIR) + "/xmlsec/keys/cacert.der");
    DataBuffer truncated, trailing, notCert;
    truncated.append(good.getData2(), good.getSize() - 1);
    trailing.append(good);
    trailing.appendStr("x");
    notCert.appendStr("\x30\x03\x02\x01\x05");
    const struct {
        const char* name;
        DataBuffer data;
        const char* logged;
    } rows[] = {
        {"empty", DataBuffer(), "No certificate bytes."},
        {"truncated", truncated, "DER is not an X.509 certificate."},
        {"trailing bytes", trailing, "Bytes follow the DER certificate."},
        {"not a certificate", notCert, "DER is not an X.509 certificate."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        _tvLogger log;
        TavolinX509 cert;
        EXPECT_FALSE(cert.loadX509Der(r.data, log));
        EXPECT_FALSE(cert.isLoaded());
        EXPECT_TRUE(log.hasErrorContaining(r.logged)) << log.renderText();
        DataBuffer out;
        cert.getCertDer(out);
        EXPECT_TRUE(out.isEmpty());
    }
    _tvLogger log;
    TavolinX509 cert;
    DataBuffer huge(good);
    huge.bytes().resize(TavolinX509::kMaxCertBytes + 1);
    EXPECT_FALSE(cert.loadX509Der(huge, log));
    EXPECT_TRUE(log.hasErrorContaining("Certificate is too large."));
    const char junk[] = "not base64 at all!";
    EXPECT_FALSE(cert.loadX509Base64(junk, sizeof junk - 1, log));
    EXPECT_TRUE(log.hasErrorContaining("does not decode"));
    const char keyOnly[] = "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
    EXPECT_FALSE(cert.loadX509Pem(keyOnly, sizeof keyOnly - 1, log));
    EXPECT_TRUE(log.hasErrorContaining("No certificate in the PEM text."));
}

}  // namespace
}  // namespace xmldsig
