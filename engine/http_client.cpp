#include "engine/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

#include "base/event_yield.h"

namespace {

// Largest body delivery held for the reader. The reader takes it in its own
// (smaller) blocks; receiving in larger pieces saves system calls.
constexpr long kDeliverySize = 64 * 1024;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

void InitCurlOnce() {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
}

// Accepts only absolute http and https URLs that name a host.
bool IsUsableUrl(const std::string& text) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  char* scheme = nullptr;
  char* host = nullptr;
  bool usable = curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                curl_url_get(url.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host[0] != '\0' &&
                (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0);
  curl_free(scheme);
  curl_free(host);
  return usable;
}

}  // namespace

struct HttpTransfer::Handles {
  std::unique_ptr<CURLM, MultiDeleter> multi;
  std::unique_ptr<CURL, EasyDeleter> easy;
  std::unique_ptr<curl_slist, ListDeleter> headers;
  bool added = false;

  ~Handles() {
    // The easy handle must leave the multi handle before either is cleaned up.
    if (added) curl_multi_remove_handle(multi.get(), easy.get());
  }
};

HttpTransfer::HttpTransfer(const Request& request) {
  InitCurlOnce();
  auto handles = std::make_unique<Handles>();
  handles->multi.reset(curl_multi_init());
  handles->easy.reset(curl_easy_init());
  if (!handles->multi || !handles->easy) return;
  if (!IsUsableUrl(request.url)) {
    setup_ = Setup::BadUrl;
    return;
  }
  CURL* easy = handles->easy.get();
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(easy, CURLOPT_HTTP09_ALLOWED, 1L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kDeliverySize);
  if (!request.userAgent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, request.userAgent.c_str());
  // The request carries Host and User-Agent, and what the caller adds.
  curl_slist* headers = curl_slist_append(nullptr, "Accept:");
  if (headers) {
    curl_slist* more = curl_slist_append(headers, "Proxy-Connection:");
    if (more) headers = more;
  }
  for (const std::string& header : request.headers) {
    curl_slist* more = headers ? curl_slist_append(headers, header.c_str()) : nullptr;
    if (!more) return;  // a request without its headers would ask for something else
    headers = more;
  }
  handles->headers.reset(headers);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  // Only the program's own proxy setting counts: an empty proxy also turns
  // off the proxy variables of the environment, and no host bypasses it.
  const std::string proxy = request.proxy.empty() ? std::string() : "http://" + request.proxy;
  curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpTransfer::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTransfer::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  if (curl_multi_add_handle(handles->multi.get(), easy) != CURLM_OK) return;
  handles->added = true;
  handles_ = std::move(handles);
  setup_ = Setup::Ok;
}

HttpTransfer::~HttpTransfer() = default;

size_t HttpTransfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<HttpTransfer*>(self);
  const size_t length = size * count;
  transfer->receivedAnything_ = true;
  const bool blankLine =
      (length == 2 && data[0] == '\r' && data[1] == '\n') || (length == 1 && data[0] == '\n');
  // An interim (1xx) head is followed by the real one.
  if (blankLine && transfer->Status() >= 200) transfer->headComplete_ = true;
  transfer->KeepField(std::string(data, length));
  return length;
}

void HttpTransfer::KeepField(const std::string& line) {
  if (line.compare(0, 5, "HTTP/") == 0) {
    fields_.clear();  // a new head begins
    return;
  }
  static const char* const kKept[] = {"etag", "last-modified", "content-range", "retry-after"};
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return;
  std::string name = line.substr(0, colon);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (std::find_if(std::begin(kKept), std::end(kKept), [&name](const char* kept) { return name == kept; }) ==
      std::end(kKept))
    return;
  const size_t first = line.find_first_not_of(" \t", colon + 1);
  const size_t last = line.find_last_not_of(" \t\r\n");
  std::string value =
      first == std::string::npos || last < first ? std::string() : line.substr(first, last - first + 1);
  // A field given twice is not one value to rely on.
  for (const auto& field : fields_)
    if (field.first == name) {
      fields_.emplace_back(name, std::string());
      return;
    }
  fields_.emplace_back(std::move(name), std::move(value));
}

std::string HttpTransfer::Field(const std::string& lowerCaseName) const {
  for (auto field = fields_.rbegin(); field != fields_.rend(); ++field)
    if (field->first == lowerCaseName) return field->second;
  return std::string();
}

int64_t HttpTransfer::RetryAfterSeconds(int64_t unixNow) const {
  const std::string value = Field("retry-after");
  if (value.empty()) return -1;
  if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Longer than any bound: too many digits are as good as a great many.
    if (value.size() > 9) return 999999999;
    return std::stoll(value);
  }
  const time_t when = curl_getdate(value.c_str(), nullptr);
  if (when == static_cast<time_t>(-1)) return -1;
  return std::max<int64_t>(0, static_cast<int64_t>(when) - unixNow);
}

size_t HttpTransfer::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<HttpTransfer*>(self);
  if (transfer->pendingOffset_ < transfer->pending_.size()) {
    // Hold the sender back until the reader has taken the previous block;
    // libcurl keeps this delivery and repeats it after the pause.
    transfer->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  transfer->pending_.assign(data, size * count);
  transfer->pendingOffset_ = 0;
  transfer->bodyStarted_ = true;
  transfer->receivedAnything_ = true;
  return size * count;
}

void HttpTransfer::Perform() {
  if (done_ || !handles_) return;
  int running = 0;
  curl_multi_perform(handles_->multi.get(), &running);
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(handles_->multi.get(), &queued)) {
    if (message->msg == CURLMSG_DONE) {
      done_ = true;
      result_ = message->data.result;
    }
  }
}

template <typename Ready>
bool HttpTransfer::Drive(Timing::ms bound, Ready ready) {
  if (!handles_) return ready();
  // The bound is read on the timing's clock (Now), which tests move on
  // instead of waiting; each poll is a slice of it.
  const auto deadline = Now() + bound;
  for (;;) {
    Perform();
    if (ready()) return true;
    if (done_) return false;
    const auto now = Now();
    if (now >= deadline) return false;
    auto slice = std::chrono::duration_cast<Timing::ms>(deadline - now) + Timing::ms(1);
    if (HasEventYield()) slice = std::min(slice, Timing::ms(kEventYieldSlice));
    curl_multi_poll(handles_->multi.get(), nullptr, 0, static_cast<int>(slice.count()), nullptr);
    YieldToEvents();
  }
}

HttpTransfer::Answer HttpTransfer::Classify(bool ready) const {
  if (ready) return Answer::Received;
  if (!done_) return Answer::Silent;
  switch (result_) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Answer::Unresolved;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
      // The connection was made and then closed by the server.
      return Answer::Received;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
      // The URL was checked before: this is an answer that begins like a
      // status line but is none ("HTTP/1.0 2000"), or a head that breaks the
      // protocol. A response without any status line is taken as HTTP/0.9.
      return Answer::NotHttp;
    default:
      return receivedAnything_ ? Answer::Received : Answer::NoConnection;
  }
}

HttpTransfer::Answer HttpTransfer::WaitForAnswer(Timing::ms bound) {
  const bool ready = Drive(bound, [this] { return headComplete_ || bodyStarted_; });
  return Classify(ready || (done_ && receivedAnything_));
}

HttpTransfer::Answer HttpTransfer::WaitForFirstByte(Timing::ms bound) {
  return Classify(Drive(bound, [this] { return receivedAnything_; }));
}

long HttpTransfer::Status() const {
  long status = 0;
  if (handles_) curl_easy_getinfo(handles_->easy.get(), CURLINFO_RESPONSE_CODE, &status);
  return status;
}

int64_t HttpTransfer::ContentLength() const {
  curl_off_t length = -1;
  if (!handles_ ||
      curl_easy_getinfo(handles_->easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
    return -1;
  return static_cast<int64_t>(length);
}

size_t HttpTransfer::Read(char* buffer, size_t size) {
  const size_t count = std::min(size, pending_.size() - pendingOffset_);
  if (count > 0) std::memcpy(buffer, pending_.data() + pendingOffset_, count);
  pendingOffset_ += count;
  if (pendingOffset_ == pending_.size()) {
    pending_.clear();
    pendingOffset_ = 0;
    if (paused_ && handles_) {
      paused_ = false;
      // May deliver the held block at once, through OnBody.
      curl_easy_pause(handles_->easy.get(), CURLPAUSE_CONT);
    }
  }
  return count;
}

bool HttpTransfer::WaitForData(Timing::ms bound) {
  return Drive(bound, [this] { return pendingOffset_ < pending_.size() || done_; }) || done_;
}

std::string ProxyFromSetting(const std::string& setting) {
  return setting.find(':') == std::string::npos ? std::string() : setting;
}
