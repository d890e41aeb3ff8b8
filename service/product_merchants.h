#pragma once
// How many merchants offer each product at the moment: what a search row says of a
// product several merchants sell. Kept by the search index as offers come, change
// merchant or product, and are withdrawn; one entry per product some offer holds.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hh::service {

class ProductMerchants {
public:
    // Product 0 is no product and is not counted.
    void add(std::uint64_t product, std::uint32_t merchant);
    void remove(std::uint64_t product, std::uint32_t merchant);
    // Merchants with at least one offer of the product on offer.
    int merchants(std::uint64_t product) const;

private:
    // Offers per merchant: most products have one merchant, held inline.
    struct Offers {
        std::uint32_t merchant = 0;
        std::uint32_t offers = 0;
        std::unique_ptr<std::vector<std::pair<std::uint32_t, std::uint32_t>>> more;
    };
    std::unordered_map<std::uint64_t, Offers> products_;
};

} // namespace hh::service
