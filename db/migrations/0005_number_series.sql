-- The last number claimed of each running series ("project:<manager>", "outgoing"): one row a
-- series, so that two workstations (or cluster nodes) claiming at once cannot both get it.
CREATE TABLE IF NOT EXISTS `orv_numbers` (
  `series` VARCHAR(255) NOT NULL,
  `value` INT NOT NULL,
  PRIMARY KEY (`series`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;
