not a bundle either
