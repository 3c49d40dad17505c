-- Per-unit rates of currencies quoted per 1 000 or 10 000 units need eight decimals.
ALTER TABLE `orv_valuta` MODIFY `valuta_buy` DECIMAL(19,8) NULL, MODIFY `valuta_sale` DECIMAL(19,8) NULL;
