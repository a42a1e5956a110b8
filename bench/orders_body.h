#pragma once
// The 5.4 MB page of orders that the schema and JSON benchmarks read: 12,288 orders, each
// with a customer, four lines and a payment of one of two kinds.

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace corvane::bench {

inline std::string OrdersBody(size_t target = (5u << 20) + (256u << 10)) {
  nlohmann::json items = nlohmann::json::array();
  size_t per = 0;
  size_t i = 0;
  char buf[64];
  while (true) {
    std::snprintf(buf, sizeof buf, "%08zx-0000-4000-8000-%012zx", i, i);
    nlohmann::json lines = nlohmann::json::array();
    for (int l = 0; l < 4; ++l) {
      char sku[16];
      std::snprintf(sku, sizeof sku, "ABC-%04d", int((i + size_t(l)) % 10000));
      lines.push_back({{"sku", sku}, {"quantity", l + 1}, {"price", 19.99 + l}});
    }
    nlohmann::json payment = i % 2 ? nlohmann::json{{"kind", "Card"}, {"last4", "4242"}}
                                   : nlohmann::json{{"kind", "Transfer"}, {"iban", "DE89370400440532013000"}};
    items.push_back({{"id", buf},
                     {"status", "paid"},
                     {"created", "2024-01-31T10:20:30.123Z"},
                     {"note", nullptr},
                     {"customer", {{"id", i + 1}, {"email", "user@example.com"}, {"name", "Ann"}, {"tags", {"a", "b", "c"}}}},
                     {"lines", lines},
                     {"payment", payment}});
    // Each order is about the same size, so the count is taken from the first one.
    if (++i == 1) per = items[0].dump().size() + 1;
    if (i * per >= target) {
      return nlohmann::json{{"total", i}, {"next", "https://api.example.com/v1/orders?page=2"}, {"items", items}}.dump();
    }
  }
}

}  // namespace corvane::bench
