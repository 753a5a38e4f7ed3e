// qvfp serve against a running service on the loopback address: every endpoint with its
// answers and its failures, the token and origin rules, and a clean stop.
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/support/call_transcript.h"
#include "host/support/host_scratch.h"
#include "host/support/qvfp_process.h"
#include "host/support/serve_process.h"
#include "platform/lock_file.h"
#include "support/file_status_assertions.h"

namespace qv::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Json = nlohmann::json;

constexpr const char* kToken = "till-token-0123456789abcdef";

Json Body(const httplib::Result& aResult) {
  if (!aResult) return Json{{"transport", httplib::to_string(aResult.error())}};
  return Json::parse(aResult->body, nullptr, /*allow_exceptions=*/false);
}

std::string ErrorMessage(const httplib::Result& aResult) {
  Json body = Body(aResult);
  if (!body.contains("error")) return "<no error document: " + (aResult ? aResult->body : "") + ">";
  EXPECT_EQ(body["error"]["status"], aResult->status);
  return body["error"]["message"];
}

class QvfpServe : public ::testing::Test {
 protected:
  std::unique_ptr<tServeProcess> Start(std::vector<std::string> aArguments = {"--till",
                                                                              "T1=KAVREN-1"}) {
    return std::make_unique<tServeProcess>(fScratch, std::move(aArguments));
  }
  static httplib::Result PostReceipt(httplib::Client& aClient, const std::string& aBody,
                                     const std::string& aKey = "",
                                     const char* aType = "application/json") {
    httplib::Headers headers;
    if (!aKey.empty()) headers.emplace("Idempotency-Key", aKey);
    return aClient.Post("/v1/tills/T1/receipts", headers, aBody, aType);
  }
  tHostScratch fScratch;
};

TEST_F(QvfpServe, TillsStatusAndReportsAnswerWithTheLibrarysFigures) {
  auto service = Start({"--till", "T1=KAVREN-1", "--till", "T2=KAVREN-2"});
  auto client = service->Client();

  httplib::Result tills = client->Get("/v1/tills");
  ASSERT_TRUE(tills);
  EXPECT_EQ(tills->status, 200);
  EXPECT_EQ(Body(tills), Json::parse(R"([{"till": "T1", "open": true, "message": ""},
                                         {"till": "T2", "open": true, "message": ""}])"));

  httplib::Result status = client->Get("/v1/tills/T2/status");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, 200);
  Json fields = Body(status);
  EXPECT_EQ(fields["serialNumber"], "T2");
  EXPECT_EQ(fields["fiscalMode"], "MF");
  EXPECT_EQ(fields["dayOpened"], false);
  EXPECT_EQ(fields["trainingMode"], false);
  EXPECT_EQ(fields["firmwareVersion"], "1.06");
  EXPECT_EQ(fields["dateTime"].get<std::string>().size(), 19u);

  ASSERT_EQ(PostReceipt(*client, SaleJson("2.5", "a"))->status, 201);
  ASSERT_EQ(PostReceipt(*client, SaleJson("0.1", "b"))->status, 201);
  httplib::Result x = client->Get("/v1/tills/T1/xreport");
  ASSERT_TRUE(x);
  EXPECT_EQ(x->status, 200);
  Json report = Body(x);
  EXPECT_EQ(report["dayTotalAmount"], "2.6");
  EXPECT_EQ(report["dayReceiptsNumber"], 2);
  EXPECT_EQ(report["reportNumber"], 1);
  EXPECT_THAT(report["text"].get<std::string>(), HasSubstr("X-REPORT"));
  EXPECT_THAT(report["text"].get<std::string>(), HasSubstr("Cassa T1"));
  EXPECT_EQ(Body(client->Get("/v1/tills/T2/xreport"))["dayReceiptsNumber"], 0);

  httplib::Result z =
      client->Post("/v1/tills/T1/zreport", R"({"printText": false})", "application/json");
  ASSERT_TRUE(z);
  EXPECT_EQ(z->status, 200);
  EXPECT_EQ(Body(z)["reportNumber"], 1);
  EXPECT_EQ(Body(z)["dayTotalAmount"], "2.6");
  EXPECT_THAT(Body(z)["text"].get<std::string>(), HasSubstr("LEGAL RECEIPT"));
  EXPECT_EQ(Body(client->Get("/v1/tills/T1/xreport"))["reportNumber"], 2);
  httplib::Result hostText =
      client->Post("/v1/tills/T1/zreport", R"({"printText": true, "text": "Daily report\nShop 1"})",
                   "application/json");
  ASSERT_TRUE(hostText);
  EXPECT_THAT(Body(hostText)["text"].get<std::string>(), HasSubstr("Z-REPORT # 0002"));
  EXPECT_THAT(Body(hostText)["text"].get<std::string>(), HasSubstr("Shop 1"));

  httplib::Result badReport =
      client->Post("/v1/tills/T1/zreport", R"({"printText": "yes"})", "application/json");
  EXPECT_EQ(badReport->status, 400);
  EXPECT_EQ(ErrorMessage(badReport), "printText must be true or false");
}

TEST_F(QvfpServe, ReceiptIsSignedJournaledAndAnsweredWithExactAmounts) {
  auto service = Start();
  auto client = service->Client();
  httplib::Result signedReceipt = PostReceipt(*client, SaleJson("16.740", "exact"));
  ASSERT_TRUE(signedReceipt);
  ASSERT_EQ(signedReceipt->status, 201) << signedReceipt->body;
  Json answer = Body(signedReceipt);
  EXPECT_EQ(answer["number"], 1);
  EXPECT_EQ(answer["zReportNumber"], 1);
  EXPECT_EQ(answer["journalFile"], "Processed/" + TodayStamp() + "/0001-0000001.fprd");
  ASSERT_EQ(answer["signature"].size(), 2u);
  EXPECT_THAT(answer["signature"][0].get<std::string>(), ::testing::EndsWith(" "));
  EXPECT_THAT(answer["signature"][1].get<std::string>(), ::testing::StartsWith(" "));
  EXPECT_EQ(answer["receipt"]["TotalAmount"], "16.74");
  EXPECT_EQ(answer["receipt"]["Number"], "1");
  EXPECT_EQ(answer["receipt"]["Lines"][0]["ProductSale"]["Price"], "16.74");
  EXPECT_EQ(answer["receipt"]["TrailerMessages"][1]["Text"]["Value"], "LEGAL RECEIPT");
  EXPECT_EQ(answer["dateTime"], answer["receipt"]["DateTime"]);

  std::string journal = tHostScratch::ReadFile(fScratch.TillFolder("T1") + "/Processed/" +
                                               TodayStamp() + "/0001-0000001.fprd");
  EXPECT_EQ(XmlValue(journal, "Receipt/TotalAmount"), "16.74");
  EXPECT_EQ(XmlValue(journal, "Receipt/Payments/Payment/Amount"), "16.74");

  // The same receipt as XML.
  std::string xml =
      "<Receipt><Type>Refund</Type><TotalAmount>3.5</TotalAmount><Lines><ProductReturn>"
      "<Description>Espresso</Description><Price>3.5</Price><Amount>3.5</Amount></ProductReturn>"
      "</Lines><Taxes/><Payments><Payment><Type>Cash</Type><Amount>3.5</Amount></Payment>"
      "</Payments></Receipt>";
  httplib::Result refund = PostReceipt(*client, xml, "", "application/xml");
  ASSERT_EQ(refund->status, 201) << refund->body;
  EXPECT_EQ(Body(refund)["number"], 2);
  EXPECT_EQ(Body(refund)["receipt"]["Type"], "Refund");

  httplib::Result list = client->Get("/v1/tills/T1/journal?date=" + TodayStamp());
  ASSERT_EQ(list->status, 200);
  Json entries = Body(list);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["file"], "0001-0000001.fprd");
  EXPECT_EQ(entries[0]["number"], 1);
  EXPECT_EQ(entries[0]["zReportNumber"], 1);
  EXPECT_EQ(entries[0]["type"], "Sale");
  EXPECT_EQ(entries[0]["totalAmount"], "16.74");
  EXPECT_EQ(entries[1]["type"], "Refund");
  EXPECT_EQ(Body(client->Get("/v1/tills/T1/journal")), entries) << "today when no date is given";
  EXPECT_EQ(Body(client->Get("/v1/tills/T1/journal?date=19991231")), Json::array());

  httplib::Result file = client->Get("/v1/tills/T1/journal/" + TodayStamp() + "/0001-0000002.fprd");
  ASSERT_EQ(file->status, 200);
  EXPECT_THAT(file->get_header_value("Content-Type"), HasSubstr("application/xml"));
  EXPECT_EQ(XmlValue(file->body, "Receipt/Number"), "2");
}

TEST_F(QvfpServe, DocumentedExampleOfEveryReceiptTypeIsSigned) {
  auto service = Start();
  auto client = service->Client();
  const std::pair<const char*, const char*> examples[] = {
      {"sale", "Sale"},
      {"refund", "Refund"},
      {"void", "Void"},
      {"invoice-sale", "InvoiceSale"},
      {"invoice-sale-from-receipt", "InvoiceSaleFromReceipt"}};
  int number = 0;
  for (const auto& [name, type] : examples) {
    std::string body = tHostScratch::ReadFile(std::string(QV_SOURCE_DIR) + "/docs/serve/receipt-" +
                                              name + ".json");
    httplib::Result answer = PostReceipt(*client, body);
    ASSERT_TRUE(answer) << name;
    ASSERT_EQ(answer->status, 201) << name << ": " << answer->body;
    Json signedReceipt = Body(answer);
    EXPECT_EQ(signedReceipt["number"], ++number) << name;
    EXPECT_EQ(signedReceipt["receipt"]["Type"], type);
    Json sent = Json::parse(body);
    EXPECT_EQ(signedReceipt["receipt"]["Lines"].size(), sent["Lines"].size()) << name;
    // Amounts sent as JSON numbers come back as the same decimals.
    std::string total = sent["TotalAmount"].dump();
    EXPECT_EQ(signedReceipt["receipt"]["TotalAmount"], total) << name;
  }
  std::string journal =
      client->Get("/v1/tills/T1/journal/" + TodayStamp() + "/0001-0000005.fprd")->body;
  EXPECT_EQ(XmlValue(journal, "Receipt/References/OriginalReceipt/ReceiptNumber"), "1");
}

TEST_F(QvfpServe, FailuresAnswerWithTheirStatusAndTheLibrarysMessage) {
  auto service = Start();
  auto client = service->Client();
  httplib::Result notJson = PostReceipt(*client, "{\"Type\": ");
  EXPECT_EQ(notJson->status, 400);
  EXPECT_THAT(ErrorMessage(notJson), HasSubstr("The body is not JSON"));
  httplib::Result notMapped = PostReceipt(*client, R"({"Lines": [{"A": {}, "B": {}}]})");
  EXPECT_EQ(notMapped->status, 400);
  EXPECT_THAT(ErrorMessage(notMapped), HasSubstr("more than one key"));
  EXPECT_EQ(PostReceipt(*client, "<Receipt>", "", "application/xml")->status, 400);

  // Refused by the library as malformed: nothing counted.
  httplib::Result badType =
      PostReceipt(*client, R"({"Type": "Gift", "Lines": [], "Taxes": [], "Payments": []})");
  EXPECT_EQ(badType->status, 422);
  EXPECT_EQ(ErrorMessage(badType), "ReceiptType gift is invalid");
  httplib::Result noLines = PostReceipt(*client, R"({"Type": "Sale"})");
  EXPECT_EQ(noLines->status, 422);
  EXPECT_EQ(ErrorMessage(noLines), "Unable to find Lines node ");
  httplib::Result badAmount = PostReceipt(
      *client,
      R"({"Type": "Sale", "TotalAmount": "1,5", "Lines": [], "Taxes": [], "Payments": []})");
  EXPECT_EQ(badAmount->status, 422);
  EXPECT_THAT(ErrorMessage(badAmount),
              HasSubstr("Error in processing node TotalAmount as currency"));
  EXPECT_EQ(Body(client->Get("/v1/tills/T1/xreport"))["dayReceiptsNumber"], 0);

  httplib::Result unknown = client->Get("/v1/tills/T9/status");
  EXPECT_EQ(unknown->status, 404);
  EXPECT_EQ(ErrorMessage(unknown), "Unknown till T9");
  EXPECT_EQ(PostReceipt(*client, SaleJson("1", "x"), "bad key")->status, 400);
  EXPECT_EQ(client->Get("/v1/nothing")->status, 404);
  EXPECT_EQ(ErrorMessage(client->Get("/v1/nothing")), "No such resource");
  EXPECT_EQ(
      client->Get("/v1/tills/T1/journal/" + TodayStamp() + "/..%2Fcounters.actual.fprc")->status,
      404);
  EXPECT_EQ(client->Get("/v1/tills/T1/journal/" + TodayStamp() + "/0001-0000009.fprd")->status,
            404);
  EXPECT_EQ(client->Get("/v1/tills/T1/journal?date=2023-08-09")->status, 400);

  // The signing device refuses: 503 with the library's text.
  fScratch.SetBoxControl("Sign.status=5\n");
  httplib::Result refused = PostReceipt(*client, SaleJson("1", "refused"));
  EXPECT_EQ(refused->status, 503);
  EXPECT_THAT(ErrorMessage(refused), HasSubstr("Error when signing the receipt: [5]"));
  fScratch.SetBoxControl("");

  // Another process holds the counters lock: 423 once the library gives up waiting.
  platform::LockFile lock;
  ASSERT_TRUE(StatusOk(lock.TryAcquire(fScratch.Work() + "/QVFP_CYKAVREN.Lock")));
  httplib::Result locked = PostReceipt(*client, SaleJson("1", "locked"));
  EXPECT_EQ(locked->status, 423);
  EXPECT_THAT(ErrorMessage(locked), HasSubstr("QVFP_CYKAVREN.Lock"));
}

TEST_F(QvfpServe, VerifyAnswersTheAuditOfTheTillsRecords) {
  auto service = Start();
  auto client = service->Client();
  ASSERT_EQ(PostReceipt(*client, SaleJson("1.25", "a"), "verify-1")->status, 201);
  ASSERT_EQ(PostReceipt(*client, SaleJson("2", "b"))->status, 201);
  httplib::Result audit = client->Get("/v1/tills/T1/verify");
  ASSERT_EQ(audit->status, 200) << audit->body;
  Json document = Body(audit);
  EXPECT_EQ(document["till"], "T1");
  EXPECT_EQ(document["consistent"], true) << audit->body;
  ASSERT_FALSE(document["periods"].empty());
  EXPECT_EQ(document["periods"][0]["journalFiles"], 2);

  // A journal file removed behind the till's back shows.
  std::string removed =
      fScratch.TillFolder("T1") + "/Processed/" + TodayStamp() + "/0001-0000001.fprd";
  ASSERT_EQ(std::remove(removed.c_str()), 0);
  Json changed = Body(client->Get("/v1/tills/T1/verify"));
  EXPECT_EQ(changed["consistent"], false);
  EXPECT_FALSE(changed["findings"].empty());
  EXPECT_EQ(client->Get("/v1/tills/T9/verify")->status, 404);
}

TEST_F(QvfpServe, TillThatCannotOpenAnswers503AndOpensOnARetry) {
  fScratch.SetBoxControl("GetVersionInfo.status=3\n");
  auto service = Start({"--till", "T1=KAVREN-1", "--retry-seconds", "1"});
  auto client = service->Client();
  Json tills = Body(client->Get("/v1/tills"));
  EXPECT_EQ(tills[0]["open"], false);
  EXPECT_EQ(tills[0]["message"], "Error in GetVersionInfo. Status [3] Try restarting the device");
  httplib::Result status = client->Get("/v1/tills/T1/status");
  EXPECT_EQ(status->status, 503);
  EXPECT_EQ(ErrorMessage(status),
            "Till T1 is not open: Error in GetVersionInfo. Status [3] Try restarting the device");
  EXPECT_EQ(PostReceipt(*client, SaleJson("1", "closed"), "key-1")->status, 503);

  fScratch.SetBoxControl("");
  for (int i = 0; i < 100 && !Body(client->Get("/v1/tills"))[0]["open"].get<bool>(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(client->Get("/v1/tills/T1/status")->status, 200);
  // The key of the call refused while closed is still free.
  httplib::Result receipt = PostReceipt(*client, SaleJson("1", "closed"), "key-1");
  EXPECT_EQ(receipt->status, 201);
  EXPECT_FALSE(receipt->has_header("Idempotent-Replayed"));
}

TEST_F(QvfpServe, TokenIsRequiredForEveryV1CallButNotForThePage) {
  std::string tokenFile = fScratch.Root() + "/token";
  tHostScratch::WriteFile(tokenFile, std::string(kToken) + "\n");
  auto service = Start({"--till", "T1=KAVREN-1", "--token-file", tokenFile});
  auto client = service->Client();
  httplib::Result missing = client->Get("/v1/tills");
  EXPECT_EQ(missing->status, 401);
  EXPECT_EQ(missing->get_header_value("WWW-Authenticate"), "Bearer");
  EXPECT_THAT(ErrorMessage(missing), HasSubstr("Authorization: Bearer"));
  EXPECT_EQ(client->Get("/v1/openapi.json")->status, 401);
  EXPECT_EQ(
      client->Get("/v1/tills", {{"Authorization", "Bearer wrong-token-0123456789ab"}})->status,
      401);
  EXPECT_EQ(client->Get("/v1/tills", {{"Authorization", std::string("Basic ") + kToken}})->status,
            401);
  EXPECT_EQ(PostReceipt(*client, SaleJson("1", "x"))->status, 401);
  EXPECT_EQ(Body(client->Get("/v1/tills/T1/xreport", {{"Authorization", "Bearer x"}}))
                .contains("dayTotalAmount"),
            false);

  client->set_bearer_token_auth(kToken);
  EXPECT_EQ(client->Get("/v1/tills")->status, 200);
  EXPECT_EQ(PostReceipt(*client, SaleJson("1", "x"))->status, 201);
  httplib::Result page = service->Client()->Get("/");
  EXPECT_EQ(page->status, 200);
  EXPECT_THAT(page->body, HasSubstr("<title>qvfp serve"));
}

TEST_F(QvfpServe, OnlyTheAllowedOriginsGetCorsAnswers) {
  auto service = Start({"--till", "T1=KAVREN-1", "--allow-origin", "http://pos.example",
                        "--allow-origin", "https://tablet.example:8443"});
  auto client = service->Client();
  httplib::Result allowed = client->Get("/v1/tills", {{"Origin", "https://tablet.example:8443"}});
  EXPECT_EQ(allowed->status, 200);
  EXPECT_EQ(allowed->get_header_value("Access-Control-Allow-Origin"),
            "https://tablet.example:8443");
  EXPECT_EQ(allowed->get_header_value("Vary"), "Origin");
  httplib::Result other = client->Get("/v1/tills", {{"Origin", "http://evil.example"}});
  EXPECT_EQ(other->status, 200);
  EXPECT_FALSE(other->has_header("Access-Control-Allow-Origin"));

  httplib::Result preflight =
      client->Options("/v1/tills/T1/receipts",
                      {{"Origin", "http://pos.example"},
                       {"Access-Control-Request-Method", "POST"},
                       {"Access-Control-Request-Headers", "idempotency-key, content-type"}});
  EXPECT_EQ(preflight->status, 204);
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "http://pos.example");
  EXPECT_THAT(preflight->get_header_value("Access-Control-Allow-Headers"),
              HasSubstr("Idempotency-Key"));
  EXPECT_THAT(preflight->get_header_value("Access-Control-Allow-Methods"), HasSubstr("POST"));
  httplib::Result refusedPreflight =
      client->Options("/v1/tills/T1/receipts", {{"Origin", "http://evil.example"}});
  EXPECT_EQ(refusedPreflight->status, 403);
  EXPECT_FALSE(refusedPreflight->has_header("Access-Control-Allow-Origin"));
}

TEST_F(QvfpServe, NonLoopbackAddressIsRefusedWithoutAToken) {
  std::string output;
  EXPECT_EQ(ServeRefusal(fScratch, {"--listen", "0.0.0.0:0", "--till", "T1=KAVREN-1"}, output), 2);
  EXPECT_THAT(output, HasSubstr("Listening on 0.0.0.0 needs --token-file"));
  tHostScratch::WriteFile(fScratch.Root() + "/short", "abc\n");
  EXPECT_EQ(
      ServeRefusal(fScratch, {"--till", "T1=KAVREN-1", "--token-file", fScratch.Root() + "/short"},
                   output),
      2);
  EXPECT_THAT(output, HasSubstr("at least 16 characters"));
  EXPECT_EQ(ServeRefusal(fScratch, {"--till", "T1"}, output), 2);
  EXPECT_THAT(output, HasSubstr("--till takes SERIAL=PROCESSORPORT"));

  std::string tokenFile = fScratch.Root() + "/token";
  tHostScratch::WriteFile(tokenFile, kToken);
  tServeProcess service(
      fScratch, {"--listen", "0.0.0.0:0", "--till", "T1=KAVREN-1", "--token-file", tokenFile});
  auto client = service.Client();
  client->set_bearer_token_auth(kToken);
  EXPECT_EQ(client->Get("/v1/tills")->status, 200);
}

TEST_F(QvfpServe, SecondServiceGetsNeitherThePortNorTheTill) {
  auto first = Start();
  std::string output;
  EXPECT_EQ(ServeRefusal(
                fScratch,
                {"--listen", "127.0.0.1:" + std::to_string(first->Port()), "--till", "T1=KAVREN-1"},
                output),
            2);
  EXPECT_THAT(output, HasSubstr("Cannot listen on 127.0.0.1:" + std::to_string(first->Port())));
  auto second = Start();
  Json tills = Body(second->Client()->Get("/v1/tills"));
  EXPECT_EQ(tills[0]["open"], false);
  EXPECT_THAT(tills[0]["message"].get<std::string>(),
              HasSubstr("Till T1 is served by another qvfp serve"));
  EXPECT_EQ(PostReceipt(*second->Client(), SaleJson("1", "second"), "k")->status, 503);
  EXPECT_EQ(PostReceipt(*first->Client(), SaleJson("1", "first"), "k")->status, 201);
}

TEST_F(QvfpServe, ServesHttpsWithTheGivenCertificate) {
  std::string key = fScratch.Root() + "/key.pem", certificate = fScratch.Root() + "/cert.pem";
  tQvfpRun made = RunProgram(
      "/usr/bin/openssl",
      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
       "-subj", "/CN=127.0.0.1", "-days", "1", "-keyout", key, "-out", certificate},
      fScratch.Work(), {});
  if (made.status == 127) GTEST_SKIP() << "no openssl program to make a certificate";
  ASSERT_EQ(made.status, 0) << made.err;
  auto service = Start({"--till", "T1=KAVREN-1", "--tls-cert", certificate, "--tls-key", key});
  EXPECT_THAT(service->Output(), HasSubstr("listening on https://127.0.0.1:"));
  httplib::SSLClient secure("127.0.0.1", service->Port());
  secure.enable_server_certificate_verification(false);
  httplib::Result tills = secure.Get("/v1/tills");
  ASSERT_TRUE(tills) << httplib::to_string(tills.error());
  EXPECT_EQ(tills->status, 200);
  EXPECT_EQ(Body(tills)[0]["till"], "T1");
  EXPECT_FALSE(service->Client()->Get("/v1/tills")) << "plain HTTP on the TLS port";

  std::string output;
  EXPECT_EQ(ServeRefusal(fScratch, {"--till", "T1=KAVREN-1", "--tls-cert", certificate}, output),
            2);
  EXPECT_THAT(output, HasSubstr("--tls-cert and --tls-key go together"));
  EXPECT_EQ(ServeRefusal(fScratch, {"--till", "T1=KAVREN-1", "--tls-cert", key, "--tls-key", key},
                         output),
            2);
  EXPECT_THAT(output, HasSubstr("Cannot use the certificate"));
}

TEST_F(QvfpServe, OpenApiDescribesEveryCall) {
  auto service = Start();
  httplib::Result document = service->Client()->Get("/v1/openapi.json");
  ASSERT_EQ(document->status, 200);
  Json api = Body(document);
  EXPECT_EQ(api["openapi"], "3.0.3");
  std::vector<std::string> paths;
  for (auto& [path, item] : api["paths"].items()) paths.push_back(path);
  EXPECT_THAT(
      paths, ::testing::UnorderedElementsAre(
                 "/v1/tills", "/v1/tills/{till}/status", "/v1/tills/{till}/receipts",
                 "/v1/tills/{till}/xreport", "/v1/tills/{till}/zreport", "/v1/tills/{till}/journal",
                 "/v1/tills/{till}/journal/{day}/{file}", "/v1/tills/{till}/verify"));
  EXPECT_TRUE(api["paths"]["/v1/tills/{till}/receipts"]["post"]["responses"].contains("409"));
}

TEST_F(QvfpServe, SigtermLetsTheCallInProgressFinishThenStops) {
  auto service = Start();
  platform::LockFile lock;
  std::string error;
  ASSERT_TRUE(StatusOk(lock.TryAcquire(fScratch.Work() + "/QVFP_CYKAVREN.Lock")));
  int answerStatus = 0;
  std::string answerBody;
  std::thread call([&] {
    auto client = service->Client();
    httplib::Result answer = PostReceipt(*client, SaleJson("1", "in-flight"));
    answerStatus = answer ? answer->status : -1;
    answerBody = answer ? answer->body : httplib::to_string(answer.error());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  lock.Release();
  service->Signal(SIGTERM);
  call.join();
  EXPECT_EQ(answerStatus, 201) << answerBody;
  EXPECT_EQ(service->Wait(), 0);
  EXPECT_THAT(service->Output(), HasSubstr("qvfp serve: stopping (SIGTERM)"));
  EXPECT_THAT(service->Output(), HasSubstr("qvfp serve: stopped"));
  EXPECT_THAT(tHostScratch::FileNames(fScratch.TillFolder("T1") + "/Processed/" + TodayStamp()),
              ElementsAre("0001-0000001.fprd"));
}

}  // namespace
}  // namespace qv::testing
