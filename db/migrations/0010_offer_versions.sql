-- What a generated document was made from: its header figures and its lines, one row each, kept
-- with the document's row in orv_files and dropped with it. Documents made before have none.
-- The foreign keys are left unnamed: the server renames such a name with its table, and a restore
-- moves the live tables aside in their database while the restored ones, with the same keys, move
-- in (a key's name is unique in its database).
CREATE TABLE IF NOT EXISTS `orv_file_snapshots` (
  `file_rec_no` INT NOT NULL,
  `project_no` INT NOT NULL,
  `made_at` DATETIME NOT NULL,
  `made_by` VARCHAR(100) NULL,
  `valuta` VARCHAR(3) NOT NULL,
  `curs_usd` DECIMAL(15,4) NULL,
  `curs_eur` DECIMAL(15,4) NULL,
  `koef` DECIMAL(15,6) NULL,
  `round_price` TINYINT NOT NULL DEFAULT 0,
  `total_sale` DECIMAL(22,2) NULL,
  `total_purchase` DECIMAL(22,2) NULL,
  `payment_how` VARCHAR(255) NULL,
  `delivery_period` VARCHAR(255) NULL,
  `delivery_how` VARCHAR(255) NULL,
  `customer` VARCHAR(200) NULL,
  `customer_jur` VARCHAR(200) NULL,
  PRIMARY KEY (`file_rec_no`),
  KEY `ix_file_snapshots_project` (`project_no`),
  FOREIGN KEY (`file_rec_no`) REFERENCES `orv_files` (`rec_no`) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- The stored values a line is put back from, and the figures as the document printed them.
CREATE TABLE IF NOT EXISTS `orv_file_snapshot_lines` (
  `file_rec_no` INT NOT NULL,
  `pos` INT NOT NULL,
  `system_no` INT NULL,
  `orderby` INT NULL,
  `article` VARCHAR(200) NULL,
  `name` VARCHAR(1000) NULL,
  `developer` VARCHAR(200) NULL,
  `comment` VARCHAR(1000) NULL,
  `kinddesc` VARCHAR(100) NULL,
  `modules` DECIMAL(4,1) NULL,
  `count` INT NULL,
  `price` DECIMAL(15,2) NULL,
  `valuta` VARCHAR(3) NULL,
  `buydiscount` DECIMAL(9,2) NULL,
  `salediscount` DECIMAL(9,2) NULL,
  `price2` DECIMAL(22,2) NULL,
  `finalprice` DECIMAL(22,2) NULL,
  `total` DECIMAL(22,2) NULL,
  PRIMARY KEY (`file_rec_no`, `pos`),
  FOREIGN KEY (`file_rec_no`) REFERENCES `orv_file_snapshots` (`file_rec_no`) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
