#pragma once
// How many merchants offer each product at the moment: what a search row says of a
// product several merchants sell. Kept by the search index as offers come, change
// merchant or product, and are withdrawn; one entry per product some offer holds.
#include <cstdint>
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
    // Offers per merchant: most products have one merchant, held inline; the others'
    // counts are in a list of their own. A start adds a million offers, so the products
    // lie in one open-addressed table rather than a node each.
    struct Product {
        std::uint64_t key = 0;  // 0: an empty bucket
        std::uint32_t merchant = 0;
        std::uint32_t offers = 0;
        std::uint32_t more = 0;  // 1 + its place in more_; 0: none
    };
    using MerchantOffers = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

    std::size_t bucket(std::uint64_t product) const;
    // The product's bucket, or an empty one where it would go.
    std::size_t find(std::uint64_t product) const;
    void grow();
    // Empties a bucket, moving later ones of the same run back so no lookup stops short.
    void erase(std::size_t at);
    MerchantOffers& more_of(Product& p);
    void drop_more(Product& p);

    std::vector<Product> table_;
    std::size_t used_ = 0;
    std::vector<MerchantOffers> more_;
    std::vector<std::uint32_t> free_more_;
};

} // namespace hh::service
