#include "core/history/history.h"

namespace corvane::history {
namespace {

// Cuts texts to what is left of one shared byte budget, in the order they are offered.
class Budget {
 public:
  void Take(std::string& s) {
    if (s.size() > left_) {
      std::size_t cut = left_;
      // Never split a UTF-8 character: back up to the first byte of the one cut through.
      while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
      s.resize(cut);
      truncated_ = true;
    }
    left_ -= s.size();
  }
  bool Truncated() const { return truncated_; }

 private:
  std::size_t left_ = kSnapshotBudget;
  bool truncated_ = false;
};

}  // namespace

std::pair<collection::Request, bool> Snapshot(const collection::Request& request) {
  collection::Request r = request;
  r.Examples.clear();
  r.Docs.clear();
  Budget b;
  if (r.Body) {
    b.Take(r.Body->JSON);
    b.Take(r.Body->Text);
    b.Take(r.Body->XML);
    for (auto& kv : r.Body->Form) b.Take(kv.Value);
    for (auto& kv : r.Body->Multipart) b.Take(kv.Value);
  }
  if (r.GraphQL) {
    b.Take(r.GraphQL->Query);
    b.Take(r.GraphQL->Variables);
  }
  if (r.GRPC) b.Take(r.GRPC->Message);
  if (r.WebSocket) {
    for (auto& m : r.WebSocket->Messages) b.Take(m.Body);
  }
  if (r.Scripts) {
    b.Take(r.Scripts->Pre);
    b.Take(r.Scripts->Post);
  }
  return {std::move(r), b.Truncated()};
}

}  // namespace corvane::history
