#include "channels/io_handler_http.h"

#include <string_view>
#include <unordered_map>

#include "platform/error.h"

namespace qv::channels {

using framework::at_Basic;
using framework::at_Digest;
using framework::kConnection;
using framework::let_error;
using framework::let_info;

namespace {

// The code given when a POST failed although its answer carried a 2xx status.
constexpr int32_t kFailedWithSuccessStatus = 999;

std::string UrlOf(const kConnection& aConnection) {
  if (!aConnection.URL().empty()) return aConnection.URL();
  if (aConnection.Port() > 0)
    return aConnection.Address() + ":" + std::to_string(aConnection.Port());
  return aConnection.Address();
}

bool IsSuccessStatus(int32_t aCode) { return aCode >= 200 && aCode <= 299; }

const std::unordered_map<int32_t, std::string_view>& StatusTexts() {
  static const std::unordered_map<int32_t, std::string_view> texts{
      {100, "Continue"},
      {101, "Switching Protocol"},
      {102, "Processing (WebDAV)"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status (WebDAV)"},
      {208, "Already Reported (WebDAV)"},
      {226, "IM Used (HTTP Delta encoding)"},
      {300, "Multiple Choice"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy "},
      {306, "unused"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Requested Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity (WebDAV)"},
      {423, "Locked (WebDAV)"},
      {424, "Failed Dependency (WebDAV)"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected (WebDAV)"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  return texts;
}

}  // namespace

kIOHandler_HTTP::kIOHandler_HTTP(const kConnection* aConnection, const std::string& aDirectory,
                                 const std::string& aFileName)
    : kIOHandler(aConnection, aDirectory, aFileName) {
  if (aConnection == nullptr) return;
  fURL = UrlOf(*aConnection);
  fAuthType = aConnection->AuthType();
  fUser = aConnection->User();
  fPassword = aConnection->Password();
  fHttpClient.SetConnectTimeout(ConnectTimeout());
  fHttpClient.SetReadTimeout(ReadTimeout());
}

kIOHandler_HTTP::~kIOHandler_HTTP() { fHttpClient.Disconnect(); }

bool kIOHandler_HTTP::Connected() { return fHttpClient.Connected(); }

bool kIOHandler_HTTP::Connect() {
  kIOHandler::Connect();
  Debug(let_info, "URL=" + fURL);
  fHttpClient.SetConnectTimeout(ConnectTimeout());
  return true;
}

bool kIOHandler_HTTP::Disconnect() {
  fHttpClient.Disconnect();
  return !Connected();
}

void kIOHandler_HTTP::ApplyAuthentication() {
  // Bearer tokens travel as a custom "Authorization" header set through SetParameter.
  switch (fAuthType) {
    case at_Basic:
      fHttpClient.SetAuthentication(platform::HttpAuthentication::Basic, fUser, fPassword);
      break;
    case at_Digest:
      fHttpClient.SetAuthentication(platform::HttpAuthentication::Digest, fUser, fPassword);
      break;
    default:
      fHttpClient.SetAuthentication(platform::HttpAuthentication::None, fUser, fPassword);
      break;
  }
}

void kIOHandler_HTTP::RecordPostFailure(const std::string& aMessage) {
  WriteLog(let_error, "Post Error", aMessage);
  const int32_t code = fHttpClient.ResponseCode();
  if (!IsSuccessStatus(code)) {
    fResponseCode = code;
    SetCustomError(code, aMessage + " " + DecodeError(code));
    WriteLog(let_error, "Post Error", std::to_string(code) + " " + DecodeError(code));
  } else {
    fResponseCode = kFailedWithSuccessStatus;
    SetCustomError(kFailedWithSuccessStatus, aMessage);
  }
}

bool kIOHandler_HTTP::Write(const std::string& aMessage) {
  // Text is UTF-8 inside, so the message already is the body, without a byte-order mark.
  const std::string& body = aMessage;
  WriteLog(let_info, "Write [" + std::to_string(body.size()) + "]", aMessage);
  ApplyAuthentication();
  // The read time-out may have been changed for this write (SetTemporaryReadTimeout).
  fHttpClient.SetReadTimeout(ReadTimeout());
  try {
    std::string response = fHttpClient.Post(fURL, body, fContentType);
    fResponse = std::move(response);
    fResponseCode = fHttpClient.ResponseCode();
  } catch (const std::exception& error) {
    RecordPostFailure(error.what());
  }
  WriteLog(let_info, "Read", "ResponseCode:" + std::to_string(fResponseCode) + "\r\n" + fResponse);
  return IsSuccessStatus(fResponseCode);
}

std::string kIOHandler_HTTP::ReadUpTo(const std::vector<uint8_t>& /*aChars*/) {
  return std::string();
}

std::string kIOHandler_HTTP::ReadChars(int32_t /*aCharsNum*/) { return std::string(); }

std::string kIOHandler_HTTP::ReadAll() { throw Error("ReadAll Unsupported"); }

std::string kIOHandler_HTTP::DecodeError(int32_t aErrorCode) {
  const auto& texts = StatusTexts();
  const auto found = texts.find(aErrorCode);
  return found != texts.end() ? std::string(found->second) : std::string("Unknown");
}

bool kIOHandler_HTTP::InputBufferContainsData() {
  throw Error("InputBufferContainsData Unsupported");
}

void kIOHandler_HTTP::SetParameter(const std::string& aName, const std::string& aValue) {
  fHttpClient.SetHeader(aName, aValue);
}

}  // namespace qv::channels
